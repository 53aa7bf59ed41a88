/*
 * Puts an icon with a menu in the desktop's tray, in one of two ways picked when the icon is
 * built. build_tray_icon decodes the picture, asks the session bus whether a StatusNotifier host
 * is present, builds the GTK menu and hands all of it to an indicator or a classic status icon.
 * Both kinds share the menu code: a chosen item finds its id and the callback through a
 * MenuHandlers object, which must stay at one address and outlive the menu. Each icon therefore
 * owns both, and its destructor takes the menu down before the handlers go.
 */
#include "webview/tray.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "webview/accelerator.hpp"
#include "webview/gobject_ptr.hpp"
#include "webview/png_image.hpp"

namespace orvek::webview {
namespace {

// What the menu's signal handlers reach: owned by the tray icon, freed after
// the menu widgets are gone.
struct MenuHandlers {
    // An empty function is allowed: choosing an item then does nothing.
    std::function<void(std::string_view)> on_menu_event;
    // Each id has its own heap string, so the pointers held by the signal handlers stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<std::string>> ids;
};

// The pair was made by build_menu for this one item: the shared handlers first, the item's id
// second.
void on_item_activate(GtkMenuItem*, void* data) {
    auto* pair = static_cast<std::pair<MenuHandlers*, std::string*>*>(data);
    if (pair->first->on_menu_event) pair->first->on_menu_event(*pair->second);
}

// Which menu is built: one we pop up ourselves, whose keys reach us, or one
// that the indicator's host draws from its description.
enum class MenuDrawnBy { us, indicator_host };

// Returns a menu whose reference belongs to the caller, who must destroy the widget and then drop
// the reference. The handlers are kept by address in the signal data, so they must not move while
// the menu lives.
std::expected<GtkWidget*, std::string> build_menu(const std::vector<MenuItemSettings>& items,
                                                  MenuHandlers& handlers, MenuDrawnBy drawn_by) {
    GtkWidget* menu = gtk_menu_new();
    // A new menu has a floating reference; sinking it makes it ours to release.
    g_object_ref_sink(menu);
    GtkAccelGroup* accel_group = gtk_accel_group_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
    // The items' accelerator labels still speak to the group while the menu
    // is being torn down, so the menu keeps it until it is finalised.
    g_object_set_data_full(G_OBJECT(menu), "orvek-accel-group", accel_group, g_object_unref);
    if (drawn_by == MenuDrawnBy::us) {
        // A key pressed while the menu is open goes to the menu, then to the
        // popup window that holds it: with the group on that window, an
        // item's accelerator chooses the item there.
        gtk_window_add_accel_group(GTK_WINDOW(gtk_widget_get_toplevel(menu)), accel_group);
    }
    for (const MenuItemSettings& item : items) {
        std::optional<Accelerator> accel;
        if (item.accelerator) {
            // Parsed for both kinds of menu, though used only in ours, so an unreadable
            // accelerator is refused whichever tray the desktop offers.
            accel = parse_accelerator(*item.accelerator);
            if (!accel) {
                g_object_unref(menu);
                return std::unexpected("menu item " + item.id + " has an unreadable accelerator");
            }
        }
        GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        if (accel && drawn_by == MenuDrawnBy::us) {
            // Shown beside the text, and chosen by the key while the menu is open.
            gtk_widget_add_accelerator(widget, "activate", accel_group, accel->key,
                                       static_cast<GdkModifierType>(accel->modifiers),
                                       GTK_ACCEL_VISIBLE);
        }
        handlers.ids.push_back(std::make_unique<std::string>(item.id));
        auto* data =
            new std::pair<MenuHandlers*, std::string*>(&handlers, handlers.ids.back().get());
        // The pair is freed together with the signal connection, when the item is destroyed.
        g_signal_connect_data(
            widget, "activate", G_CALLBACK(on_item_activate), data,
            [](void* p, GClosure*) {
                delete static_cast<std::pair<MenuHandlers*, std::string*>*>(p);
            },
            GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    // Shows the items only: GtkMenu does not show itself here, but waits to be popped up.
    gtk_widget_show_all(menu);
    return menu;
}

// ---- classic status icon (XEmbed system tray) ----

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

class StatusIconTray final : public TrayIcon {
  public:
    // Takes over the menu reference and the handlers. The picture need only last through the
    // constructor, as GTK keeps its own reference.
    StatusIconTray(TraySettings settings, GObjectPtr<GdkPixbuf> picture, GtkWidget* menu,
                   std::unique_ptr<MenuHandlers> handlers)
        : TrayIcon(settings.id),
          on_icon_event_(std::move(settings.on_icon_event)),
          menu_on_left_click_(settings.menu_on_left_click),
          menu_(menu),
          handlers_(std::move(handlers)) {
        // The icon is found by its id in our own table. It gets no GTK name:
        // naming a status icon after it exists unrealises and realises its
        // embedded tray window again, which upsets the window's update count
        // (a Gdk-CRITICAL on every start) and gains nothing.
        icon_ = gtk_status_icon_new_from_pixbuf(picture.get());
        // Comes after icon_ is made, since set_tooltip passes it to GTK.
        set_tooltip(settings.tooltip);
        gtk_status_icon_set_title(icon_, "");
        // The handlers receive a raw pointer to this object, so the destructor must disconnect
        // them.
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIconTray::on_press), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIconTray::on_release),
                         this);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(&StatusIconTray::on_popup), this);
        gtk_status_icon_set_visible(icon_, TRUE);
    }
    // Disconnecting comes first, so no signal can reach a half-destroyed object. The menu goes
    // next, while handlers_ is still alive; members are freed only after this body ends.
    ~StatusIconTray() override {
        g_signal_handlers_disconnect_by_data(icon_, this);
        g_object_unref(icon_);
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }

    // GTK gets an empty text for no title, while title() still tells none from an empty one.
    void set_title(const std::optional<std::string>& title) override {
        title_ = title;
        gtk_status_icon_set_title(icon_, title ? title->c_str() : "");
    }
    std::optional<std::string> title() const override { return title_; }
    void set_tooltip(const std::string& tooltip) override {
        tooltip_ = tooltip;
        gtk_status_icon_set_tooltip_text(icon_, tooltip_.c_str());
    }
    const std::string& tooltip() const override { return tooltip_; }
    std::string_view kind() const override { return "status-icon"; }

  private:
    // GDK numbers the buttons 1 left, 2 middle, 3 right; others, such as extra side buttons,
    // become other.
    static TrayIconEvent::Button button_of(guint button) {
        switch (button) {
            case 1:
                return TrayIconEvent::Button::left;
            case 2:
                return TrayIconEvent::Button::middle;
            case 3:
                return TrayIconEvent::Button::right;
            default:
                return TrayIconEvent::Button::other;
        }
    }
    // GDK sends a double click as its own press event after the two plain presses. A double click
    // is thus reported as click down, click up, click down, double_click down, click up. Any press
    // type other than the plain one, a triple click included, counts as double_click.
    static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, StatusIconTray* self) {
        TrayIconEvent e;
        e.kind = event->type == GDK_BUTTON_PRESS ? TrayIconEvent::Kind::click
                                                 : TrayIconEvent::Kind::double_click;
        e.button = button_of(event->button);
        e.state = TrayIconEvent::State::down;
        if (self->on_icon_event_) self->on_icon_event_(e);
        // The caller hears of the press before the menu opens. The double-click event is left out,
        // so it does not pop the menu up once more.
        if (e.kind == TrayIconEvent::Kind::click && e.button == TrayIconEvent::Button::left &&
            self->menu_on_left_click_) {
            self->popup(event->button, event->time);
        }
        // FALSE lets GTK go on with its own handling, which emits popup-menu for the context-menu
        // button.
        return FALSE;
    }
    // Reported as a click with state up, so one plain click reaches the caller twice: down, then
    // up.
    static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, StatusIconTray* self) {
        TrayIconEvent e;
        e.kind = TrayIconEvent::Kind::click;
        e.button = button_of(event->button);
        e.state = TrayIconEvent::State::up;
        if (self->on_icon_event_) self->on_icon_event_(e);
        return FALSE;
    }
    static void on_popup(GtkStatusIcon*, guint button, guint time, StatusIconTray* self) {
        self->popup(button, time);
    }
    // Reached from a left press when the settings ask for it, and from GTK's popup-menu signal.
    // icon_ is the user data of the positioning function, which places the menu by the icon.
    void popup(guint button, guint time) {
        gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_,
                       button, time);
    }

    std::function<void(const TrayIconEvent&)> on_icon_event_;
    bool menu_on_left_click_;
    GtkStatusIcon* icon_ = nullptr;
    // An owned reference, released in the destructor.
    GtkWidget* menu_;
    std::unique_ptr<MenuHandlers> handlers_;
    std::optional<std::string> title_;
    std::string tooltip_;
};

#pragma GCC diagnostic pop

// ---- application indicator (StatusNotifier item) ----

// The indicator shows pictures from files: the decoded picture is written to
// an owner-only folder of its own, removed with the icon.
class IndicatorTray final : public TrayIcon {
  public:
    // Takes over the folder, the menu and the handlers. The settings' on_icon_event and
    // menu_on_left_click are not used by this kind, which reports no icon events.
    IndicatorTray(TraySettings settings, std::filesystem::path folder, GtkWidget* menu,
                  std::unique_ptr<MenuHandlers> handlers)
        : TrayIcon(settings.id),
          folder_(std::move(folder)),
          menu_(menu),
          handlers_(std::move(handlers)) {
        // The name of the picture file in folder_ without its extension: for the id main, the icon
        // is main-tray and the file main-tray.png. build_tray_icon writes that file, so the two
        // names must change together.
        std::string icon_name = id() + "-tray";
        indicator_ =
            app_indicator_new_with_path(id().c_str(), icon_name.c_str(),
                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder_.c_str());
        set_tooltip(settings.tooltip);
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
        // Made active last, once title and menu are in place.
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    }
    // Hides the indicator before anything it shows is taken away, and removes the picture's folder
    // last. The error code keeps remove_all from throwing out of a destructor over a failed
    // removal.
    ~IndicatorTray() override {
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator_);
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void set_title(const std::optional<std::string>& title) override {
        title_ = title;
        // The last argument is a guide to the widest label expected, from which a host can reserve
        // room. title_ keeps the title as given, blanks included.
        app_indicator_set_label(indicator_, indicator_label(title).c_str(), "99+");
    }
    std::optional<std::string> title() const override { return title_; }
    // The host shows the indicator's title where a tray shows a tooltip.
    void set_tooltip(const std::string& tooltip) override {
        tooltip_ = tooltip;
        app_indicator_set_title(indicator_, tooltip_.c_str());
    }
    const std::string& tooltip() const override { return tooltip_; }
    std::string_view kind() const override { return "indicator"; }

  private:
    std::filesystem::path folder_;
    GtkWidget* menu_;
    std::unique_ptr<MenuHandlers> handlers_;
    AppIndicator* indicator_ = nullptr;
    std::optional<std::string> title_;
    std::string tooltip_;
};

// Returns a new folder holding the picture, which the caller must remove. On failure nothing is
// handed over, and a folder already made is removed again as far as possible.
std::expected<std::filesystem::path, std::string> write_private_picture(
    std::span<const unsigned char> png, const std::string& file_name) {
    const char* runtime = g_get_user_runtime_dir();
    std::string pattern =
        std::string(runtime != nullptr ? runtime : g_get_tmp_dir()) + "/orvek-tray-XXXXXX";
    // mkdtemp replaces the X's in pattern itself and creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(std::string("tray folder: ") + std::strerror(errno));
    std::filesystem::path folder(pattern);
    std::filesystem::path file = folder / file_name;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    std::size_t done = 0;
    // A write may take only part of the data: of 5000 bytes the first may store 4096, and the next
    // then asks for 904. An interrupted call is repeated; a result of zero counts as failure, so
    // the loop cannot spin.
    while (ok && done < png.size()) {
        ssize_t n = ::write(fd, png.data() + done, png.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Some file systems report a write error only at close, so a failing close fails the whole
    // picture.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return std::unexpected("tray picture cannot be written");
    }
    return folder;
}

}  // namespace

// Strips spaces only, not tabs: for two spaces, 12 and one space, first is 2 and the last
// non-blank is 3, so two characters are kept. A title of nothing but spaces gives an empty label.
std::string indicator_label(const std::optional<std::string>& title) {
    if (!title) return {};
    const auto first = title->find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return title->substr(first, title->find_last_not_of(' ') - first + 1);
}

// Waits for the bus, so it can hold up the calling thread. A missing bus, an error, a timeout or a
// reply of another type all count as no host, which leads to the classic icon.
bool status_notifier_host_present() {
    GError* error = nullptr;
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    g_clear_error(&error);
    if (!bus) return false;
    // Asking must not start a watcher that is not running, hence the no-auto-start flag; the wait
    // for a reply is limited to 1000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    g_clear_error(&error);
    if (reply == nullptr) return false;
    GVariant* value = nullptr;
    // Unpacks the variant inside the reply with a reference of its own, so both are released
    // below.
    g_variant_get(reply, "(v)", &value);
    bool present = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                   g_variant_get_boolean(value);
    if (value != nullptr) g_variant_unref(value);
    g_variant_unref(reply);
    return present;
}

// Steps that can fail come before the icon is made, so an error never leaves a half-built icon in
// the tray.
std::expected<std::unique_ptr<TrayIcon>, std::string> build_tray_icon(TraySettings settings) {
    // Decoded even when an indicator will use the raw bytes, so a broken picture is refused on
    // every desktop.
    auto picture = decode_png(settings.png);
    if (!picture) return std::unexpected("tray picture: " + picture.error());
    auto handlers = std::make_unique<MenuHandlers>();
    handlers->on_menu_event = std::move(settings.on_menu_event);
    const bool indicator = status_notifier_host_present();
    // The menu stores the address of the handlers object, and moving the unique_ptr into the icon
    // later leaves that address unchanged.
    auto menu = build_menu(settings.menu, *handlers,
                           indicator ? MenuDrawnBy::indicator_host : MenuDrawnBy::us);
    if (!menu) return std::unexpected(menu.error());
    if (indicator) {
        auto folder = write_private_picture(settings.png, settings.id + "-tray.png");
        if (!folder) {
            // No icon owns the menu yet, so it is released here, before handlers is freed on
            // return.
            gtk_widget_destroy(*menu);
            g_object_unref(*menu);
            return std::unexpected(folder.error());
        }
        return std::make_unique<IndicatorTray>(std::move(settings), *folder, *menu,
                                               std::move(handlers));
    }
    return std::make_unique<StatusIconTray>(std::move(settings), std::move(*picture), *menu,
                                            std::move(handlers));
}

}  // namespace orvek::webview
