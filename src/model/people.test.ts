import { describe, expect, it } from "vitest";
import { parseAccount, parseContact } from "./people";
import { INVALID, failureOf, makeId } from "./testFixtures";

const USER = makeId("usr", 1);
const AVATAR = "https://avatars.quendral.example/u.png";

describe("parseAccount", () => {
  it("reads the account", () => {
    const answer = { actor: { id: USER, type: "human" }, user: { display_name: " Ann ", avatar_url: AVATAR } };
    expect(parseAccount(answer)).toStrictEqual({ id: USER, name: "Ann", avatar: AVATAR });
  });

  it("leaves a refused avatar absent", () => {
    const account = parseAccount({ actor: { id: USER, type: "human" }, user: { display_name: "Ann", avatar_url: "http://x/a" } });
    expect("avatar" in account).toBe(false);
  });

  it.each([
    ["an agent actor", { actor: { id: USER, type: "agent" }, user: { display_name: "Ann" } }],
    ["an agent id", { actor: { id: makeId("agtc", 1), type: "human" }, user: { display_name: "Ann" } }],
    ["no shown name", { actor: { id: USER, type: "human" }, user: { display_name: "\u0007 " } }],
    ["a user that is not an object", { actor: { id: USER, type: "human" }, user: "Ann" }],
    ["an array answer", [{ actor: { id: USER, type: "human" } }]],
    ["null", null],
  ])("fails on %s", (_name, answer) => {
    expect(failureOf(() => parseAccount(answer))).toStrictEqual(INVALID);
  });
});

describe("parseContact", () => {
  it("reads a contact with its friendship as detail", () => {
    expect(parseContact({ id: USER, display_name: "Bo", friendship: "incoming", avatar_url: AVATAR })).toStrictEqual({
      id: USER,
      name: "Bo",
      detail: "incoming",
      avatar: AVATAR,
    });
  });

  it.each([
    ["another friendship", { id: USER, display_name: "Bo", friendship: "blocked" }],
    ["an empty name", { id: USER, display_name: "", friendship: "friends" }],
    ["a malformed id", { id: "usr_1", display_name: "Bo", friendship: "friends" }],
    ["members that are only inherited", Object.create({ id: USER, display_name: "Bo", friendship: "friends" })],
  ])("drops %s", (_name, record) => {
    expect(parseContact(record)).toBeUndefined();
  });
});
