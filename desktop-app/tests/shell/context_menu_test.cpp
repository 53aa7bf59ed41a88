#include "webview/context_menu.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace orvek::webview {
namespace {

// A separator in a menu as the test writes it down.
constexpr WebKitContextMenuAction kLine = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

using ActionList = std::vector<WebKitContextMenuAction>;

// A menu of stock items (and separators) in this order, as the web view
// builds it.
WebKitContextMenu* stock_menu(const ActionList& actions) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (WebKitContextMenuAction action : actions) {
        webkit_context_menu_append(
            menu, action == kLine ? webkit_context_menu_item_new_separator()
                                  : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

ActionList menu_actions(WebKitContextMenu* menu) {
    ActionList actions;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        actions.push_back(webkit_context_menu_item_is_separator(item)
                              ? kLine
                              : webkit_context_menu_item_get_stock_action(item));
    }
    return actions;
}

// The menus the web view offers where the person right-clicks, and what is
// left of each.
struct MenuCase {
    std::string where;
    ActionList offered;
    ActionList kept;  // empty: no menu at all
};

TEST(ContextMenu, OnlyEditingAndCopyingItemsAreLeft) {
    const std::vector<MenuCase> cases = {
        {"the page",
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
          WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         {}},
        {"the page while it loads",
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_STOP, kLine,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {}},
        {"selected text",
         {WEBKIT_CONTEXT_MENU_ACTION_COPY, kLine, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
        {"a text field",
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
          WEBKIT_CONTEXT_MENU_ACTION_DELETE, kLine, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kLine,
          WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
          WEBKIT_CONTEXT_MENU_ACTION_UNICODE},
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
          WEBKIT_CONTEXT_MENU_ACTION_DELETE, kLine, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kLine,
          WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
          WEBKIT_CONTEXT_MENU_ACTION_UNICODE}},
        {"a misspelt word in a text field",
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
          kLine, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
          WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kLine, WEBKIT_CONTEXT_MENU_ACTION_CUT,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE},
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
          kLine, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
          WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kLine, WEBKIT_CONTEXT_MENU_ACTION_CUT,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
        {"a link",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
         {}},
        {"selected text in a link",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          kLine, WEBKIT_CONTEXT_MENU_ACTION_COPY, kLine,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
        {"an image",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, kLine,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         {}},
        {"a video",
         {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE,
          WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS,
          WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK},
         {}},
        {"a frame",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, kLine,
          WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD},
         {}},
        {"separators alone", {kLine, kLine, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kLine}, {}},
    };
    for (const MenuCase& entry : cases) {
        SCOPED_TRACE(entry.where);
        WebKitContextMenu* menu = stock_menu(entry.offered);
        const bool shown = keep_editing_items(menu);
        EXPECT_EQ(shown, !entry.kept.empty());
        EXPECT_EQ(menu_actions(menu), entry.kept);
        g_object_unref(menu);
    }
}

}  // namespace
}  // namespace orvek::webview
