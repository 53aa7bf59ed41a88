// Readers of the signed-in account and of contacts.

import { invalidResponse } from "./errors";
import { assignDefined, isObject, member, type Mutable } from "./json";
import type { Account, Contact, Friendship } from "./records";
import { sanitizeName } from "./text";
import { checkAvatarUrl, checkId, oneOf } from "./values";

/** The account answer; fails unless it names a person with a shown name. */
export function parseAccount(answer: unknown): Account {
  const actorMember = member(answer, "actor");
  const userMember = member(answer, "user");
  const actor = isObject(actorMember) ? actorMember : {};
  const user = isObject(userMember) ? userMember : {};
  const id = checkId(member(actor, "id"), "usr");
  const name = sanitizeName(member(user, "display_name"));
  if (id === undefined || member(actor, "type") !== "human" || name === "") throw invalidResponse();
  const account: Mutable<Account> = { id, name };
  assignDefined(account, "avatar", checkAvatarUrl(member(user, "avatar_url")));
  return account;
}

const FRIENDSHIPS: readonly Friendship[] = ["friends", "incoming", "outgoing"];

/** One contact, or none for a record that breaks the rules. */
export function parseContact(record: unknown): Contact | undefined {
  const id = checkId(member(record, "id"), "usr");
  const name = sanitizeName(member(record, "display_name"));
  const detail = oneOf(member(record, "friendship"), FRIENDSHIPS);
  if (id === undefined || name === "" || detail === undefined) return undefined;
  const contact: Mutable<Contact> = { id, name, detail };
  assignDefined(contact, "avatar", checkAvatarUrl(member(record, "avatar_url")));
  return contact;
}
