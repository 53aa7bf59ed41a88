#include "webview/context_menu.hpp"

#include <webkit2/webkit2.h>

#include <vector>

namespace orvek::webview {

bool keeps_context_menu_action(int action) {
    switch (static_cast<WebKitContextMenuAction>(action)) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
            return true;
        default:
            // Navigation (back, forward, stop, reload), links, images,
            // frames, media, rich-text formatting, the inspector, and
            // anything a later version adds.
            return false;
    }
}

bool keep_editing_items(WebKitContextMenu* menu) {
    // The items as they stand, each with whether it stays; removing changes
    // the list, so the decisions come first.
    std::vector<WebKitContextMenuItem*> drop;
    WebKitContextMenuItem* separator_run = nullptr;  // a separator not yet followed by an item
    bool any_kept = false;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            // A separator stays only between two kept items.
            if (!any_kept || separator_run != nullptr) {
                drop.push_back(item);
            } else {
                separator_run = item;
            }
            continue;
        }
        if (!keeps_context_menu_action(webkit_context_menu_item_get_stock_action(item))) {
            drop.push_back(item);
            continue;
        }
        any_kept = true;
        separator_run = nullptr;
    }
    if (separator_run != nullptr) drop.push_back(separator_run);
    for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
    return any_kept;
}

}  // namespace orvek::webview
