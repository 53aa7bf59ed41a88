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
    std::optional<std::string> accelerator;  // e.g. "CmdOrCtrl+Q", shown beside the text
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
// indicator (the title is its label); otherwise a classic status icon in the
// system tray (the title is the icon's title). Main thread only.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    const std::string& id() const { return id_; }
    // None clears the title.
    virtual void set_title(const std::optional<std::string>& title) = 0;
    virtual std::optional<std::string> title() const = 0;
    // Which kind of tray this icon lives in: "indicator" or "status-icon".
    virtual std::string_view kind() const = 0;

  protected:
    explicit TrayIcon(std::string id) : id_(std::move(id)) {}

  private:
    std::string id_;
};

// True when some program on the session bus hosts StatusNotifier items.
bool status_notifier_host_present();

std::expected<std::unique_ptr<TrayIcon>, std::string> build_tray_icon(TraySettings settings);

}  // namespace orvek::webview
