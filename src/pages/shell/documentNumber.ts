/**
 * The number of the document the native side loaded this page as: the
 * address's `orvek_document` query parameter, "0" when it is absent. The
 * native side checks it; the page only reports it back.
 */
export function documentNumber(search: string = window.location.search): string {
  return new URLSearchParams(search).get("orvek_document") ?? "0";
}
