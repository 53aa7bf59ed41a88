// Loaded first by every test page: records what the security policy blocks.
window.__violations = [];
document.addEventListener("securitypolicyviolation", (event) => {
  window.__violations.push({ directive: event.violatedDirective, blocked: event.blockedURI });
});
window.__probe_loaded = true;
