// The one host from which the page may load avatar images. The native side's
// content security policy allows the same host and no other.
export const AVATAR_IMAGE_HOST = "avatars.quendral.example";
export const AVATAR_URL_PREFIX = `https://${AVATAR_IMAGE_HOST}/`;
