#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvek::webview {

struct MenuItemSettings {
    std::string id;
    std::string text;
    bool enabled = true;
    // e.g. "CmdOrCtrl+Q": shown beside the text, and chosen by the key while
    // the menu is open. A menu that another program draws (the indicator's)
    // shows no accelerator, since the key would not reach us there.
    std::optional<std::string> accelerator;
};

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle, other };
    enum class State { down, up };
    Kind kind = Kind::click;
    Button button = Button::left;
    State state = State::up;
};

struct TraySettings {
    std::string id;
    std::span<const unsigned char> png;  // the picture, decoded when the icon is built
    std::string tooltip;
    std::vector<MenuItemSettings> menu;
    bool menu_on_left_click = false;
    std::function<void(const TrayIconEvent&)> on_icon_event;
    std::function<void(std::string_view item_id)> on_menu_event;
};

// A tray icon. On a desktop with a StatusNotifier host it is an application
// indicator (the title is its label, shown beside the icon where the host
// shows labels; the tooltip is its title); otherwise a classic status icon in
// the system tray (the title is the icon's title, which the tray does not
// show, and the tooltip is its tooltip). Main thread only.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    const std::string& id() const { return id_; }
    // None clears the title.
    virtual void set_title(const std::optional<std::string>& title) = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual void set_tooltip(const std::string& tooltip) = 0;
    virtual const std::string& tooltip() const = 0;
    // Which kind of tray this icon lives in: "indicator" or "status-icon".
    virtual std::string_view kind() const = 0;

  protected:
    explicit TrayIcon(std::string id) : id_(std::move(id)) {}

  private:
    std::string id_;
};

// An indicator's label for a title: the title without the blanks around it,
// since the host sets the label apart from the icon itself; empty for none.
std::string indicator_label(const std::optional<std::string>& title);

// True when some program on the session bus hosts StatusNotifier items.
bool status_notifier_host_present();

std::expected<std::unique_ptr<TrayIcon>, std::string> build_tray_icon(TraySettings settings);

}  // namespace orvek::webview
