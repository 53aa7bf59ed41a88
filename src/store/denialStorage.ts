/** The part of the page's local storage the denial sets use. */
export type DenialStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;
