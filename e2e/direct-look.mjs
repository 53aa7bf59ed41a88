// Looks at the direct-messages page as a person would, in both languages at
// the window's smallest and default sizes, and keeps the pictures.

const sizes = [
  [1040, 700],
  [680, 500],
];

/**
 * The shared look at the page, less the labels kept for assistive
 * technology only: a visually hidden label is clipped to one pixel on
 * purpose, which the shared look counts as cut-off text.
 */
async function problems(page) {
  const hidden = await page.execute(`
    return [...document.querySelectorAll("body *")]
      .filter((node) => { const box = node.getBoundingClientRect(); return box.width <= 1 && box.height <= 1 && node.textContent.trim(); })
      .map((node) => node.textContent.trim().slice(0, 60));`);
  return (await page.problems()).filter((problem) => !hidden.some((text) => problem === `text cut off: ${text}`));
}

/** Problems of the page, plus any message part that is wider than its message. */
async function overflow(page) {
  return page.execute(`
    const found = [];
    for (const box of document.querySelectorAll(".message-content")) {
      if (box.scrollWidth > box.clientWidth + 1) found.push("a message is wider than its column: " + box.textContent.slice(0, 40));
    }
    return found;`);
}

export async function lookAround(page, check, { light, title }) {
  const theme = light ? "light" : "dark";
  for (const locale of ["en", "zh-CN"]) {
    await page.setLocale(locale);
    // The reload starts the page afresh: open the conversation again.
    await page.clickText(locale === "en" ? "Direct messages" : "私信", ".top-links button");
    await page.clickText(title, ".room-list button");
    for (const [width, height] of sizes) {
      await page.resize(width, height);
      const narrow = width < 768;
      // The conversation open.
      await page.waitFor("return document.querySelectorAll('ol.timeline li[data-sequence]').length > 0;", "the timeline");
      const found = [...(await problems(page)), ...(await overflow(page))];
      check(found.length === 0, `${locale} ${width}x${height} ${theme}, conversation open: ${found.join("; ") || "looks whole"}`);
      // Markdown, mathematics and KaTeX's fonts load with the first message
      // text after each reload of the page: look once the formula is typeset
      // and laid out.
      const wide = await page
        .waitFor(`
          const row = [...document.querySelectorAll("ol.timeline li")].find((node) => node.textContent.includes("Donaudampf"));
          const display = row?.querySelector(".katex-display");
          const code = row?.querySelector("pre");
          return Boolean(display && code && display.scrollWidth > display.clientWidth && code.scrollWidth > code.clientWidth);`,
          "the wide formula and code to scroll in their boxes")
        .catch(() => false);
      check(wide === true, `${locale} ${width}x${height}: the wide formula and code scroll inside their own boxes`);
      await page.screenshot(`conversation-${locale}-${width}x${height}-${theme}`);
      await page.execute("[...document.querySelectorAll('ol.timeline li')].find((node) => node.textContent.includes('Donaudampf'))?.querySelector('.katex-display')?.scrollIntoView({ block: 'center' });");
      await page.screenshot(`formulas-${locale}-${width}x${height}-${theme}`);
      await page.execute("const list = document.querySelector('ol.timeline'); list.scrollTop = list.scrollHeight;");
      if (narrow) {
        // One pane at a time: going back shows the list.
        await page.click(".conversation .conversation-back");
        await page.waitFor("return !document.querySelector('.conversation');", "the list alone");
        const listProblems = await problems(page);
        check(listProblems.length === 0, `${locale} ${width}x${height} ${theme}, list: ${listProblems.join("; ") || "looks whole"}`);
        await page.screenshot(`list-${locale}-${width}x${height}-${theme}`);
        await page.clickText(title, ".room-list button");
      }
    }
  }
}

/** The inbox page, first page, in both languages and both sizes. */
export async function lookAtInbox(page, check, theme) {
  for (const locale of ["en", "zh-CN"]) {
    await page.setLocale(locale);
    await page.clickText(locale === "en" ? "Inbox" : "收件箱", ".top-links button");
    await page.waitFor("return document.querySelectorAll('.record-list li').length > 0;", "the inbox rows");
    for (const [width, height] of sizes) {
      await page.resize(width, height);
      const found = await problems(page);
      check(found.length === 0, `inbox ${locale} ${width}x${height} ${theme}: ${found.join("; ") || "looks whole"}`);
      await page.screenshot(`inbox-${locale}-${width}x${height}-${theme}`);
    }
  }
}
