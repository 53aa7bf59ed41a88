export * from "./channel";
export * from "./errors";
export * from "./sessionCalls";
export * from "./requests";
