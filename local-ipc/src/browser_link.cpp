#include "ipc/browser_link.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "ipc/url/code_points.hpp"
#include "ipc/url/url.hpp"

namespace orvek {
namespace {

bool is_refused_character(char32_t c) {
    return c < 0x20 || c == U' ' || c == U'\\' || (c >= 0x7F && c <= 0x9F);
}

// The parser drops leading and trailing blanks and any tab or newline; a link
// that needs that cleaning is not the link the caller meant to show the user.
bool has_refused_characters(std::string_view link) {
    if (!url::is_valid_utf8(link)) return true;
    const std::u32string characters = url::decode_utf8(link);
    return std::any_of(characters.begin(), characters.end(), is_refused_character);
}

std::optional<std::string> link_to_open(std::string_view link) {
    if (has_refused_characters(link)) return std::nullopt;
    const auto parsed = url::parse(link);
    if (!parsed) return std::nullopt;
    if (parsed->scheme != "http" && parsed->scheme != "https") return std::nullopt;
    if (parsed->has_credentials()) return std::nullopt;
    std::string serialised = parsed->href();
    if (serialised.find('\0') != std::string::npos) return std::nullopt;
    return serialised;
}

class SpawnFileActions {
  public:
    SpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnFileActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    bool redirect_standard_streams_to_null() {
        return ok_ &&
               posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                                0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY,
                                                0) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // The opener starts with no blocked signals and default dispositions,
    // whatever the calling thread had.
    bool reset_signals() {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        return ok_ && posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
               posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

enum class OpenerOutcome { Succeeded, Failed, StillRunning };

OpenerOutcome outcome_of(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OpenerOutcome::Succeeded
                                                         : OpenerOutcome::Failed;
}

// Waits for `child` to end, at most until `deadline`. The child is looked at
// every few milliseconds: a child that ends sooner is seen within one step.
OpenerOutcome wait_for_opener(pid_t child, std::chrono::steady_clock::time_point deadline) {
    constexpr timespec kStep{0, 10'000'000};
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return outcome_of(status);
        if (ended < 0 && errno != EINTR) return OpenerOutcome::Failed;
        if (std::chrono::steady_clock::now() >= deadline) return OpenerOutcome::StillRunning;
        nanosleep(&kStep, nullptr);
    }
}

// Waits for the opener's end on a thread of its own, so that its exit status
// is collected whenever the browser it runs is closed.
void reap_in_background(pid_t child) {
    try {
        std::thread([child] {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the opener stays a zombie until the program ends.
    }
}

bool run_opener(const std::string& link, std::chrono::milliseconds wait_for_exit) {
    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.redirect_standard_streams_to_null() || !attributes.reset_signals()) return false;

    std::string program(browser_opener_program);
    std::string argument(link);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    const auto deadline = std::chrono::steady_clock::now() + wait_for_exit;
    if (posix_spawnp(&child, program.c_str(), actions.get(), attributes.get(), argv, environ) != 0)
        return false;

    switch (wait_for_opener(child, deadline)) {
        case OpenerOutcome::Succeeded:
            return true;
        case OpenerOutcome::Failed:
            return false;
        case OpenerOutcome::StillRunning:
            reap_in_background(child);
            return true;
    }
    return false;
}

}  // namespace

bool open_in_browser(std::string_view link, std::chrono::milliseconds wait_for_exit) {
    const auto serialised = link_to_open(link);
    if (!serialised) return false;
    return run_opener(*serialised, wait_for_exit);
}

}  // namespace orvek
