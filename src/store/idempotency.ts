// Idempotency keys of messages: 16 bytes of the platform's cryptographically
// secure random source, written as 32 lower-case hexadecimal digits.

export function newIdempotencyKey(random: Pick<Crypto, "getRandomValues"> = globalThis.crypto): string {
  const bytes = random.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}
