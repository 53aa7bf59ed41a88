#pragma once

typedef struct _WebKitContextMenu WebKitContextMenu;

namespace orvek::webview {

// The web view's own context menu is a browser's: it offers Back, Forward,
// Stop and Reload, which would leave or reload the page and drop what the
// person has typed, and link and image items that open or download. The
// window keeps only what edits or copies text: cut, copy, paste, delete,
// select all, the input-method, Unicode and emoji items, and the spelling
// suggestions where the view offers them.

// Whether the stock action with this number (a WebKitContextMenuAction) is
// one the menu keeps.
bool keeps_context_menu_action(int action);

// Removes every item the menu does not keep, and the separators left at
// either end or next to each other. Returns whether anything is left: a menu
// with nothing left is not shown at all.
bool keep_editing_items(WebKitContextMenu* menu);

}  // namespace orvek::webview
