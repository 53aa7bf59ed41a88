#pragma once

// Living mode of the fake runtime: a demo that behaves like the service.
// It keeps in memory what the person writes (messages, read marks, started
// conversations, agent settings and access, the local model) and answers
// later reads with it, starting each run from the scenario's scripted data.
// Every route it does not keep is answered by the script as usual. Bad
// bodies get the service's error answers; nothing the page sends can make
// it fail.

#include <cstddef>
#include <memory>
#include <optional>

#include "fake-runtime/living_agents.hpp"
#include "fake-runtime/living_rooms.hpp"
#include "fake-runtime/living_support.hpp"

namespace orvek::fake {

class LivingDemo {
  public:
    explicit LivingDemo(const Scenario& scenario);

    // The answer to `request` made at `now`, or none when the script answers.
    std::optional<Answer> answer(const RecordedRequest& request, living::Clock::time_point now);

  private:
    std::optional<Answer> route(const RecordedRequest& request, living::Clock::time_point now);
    std::optional<Answer> poll_sign_in();

    std::shared_ptr<const Scenario> script_;
    std::size_t polls_ = 0;     // of the current sign-in code
    std::size_t sessions_ = 0;  // granted in this run
    living::LivingRooms rooms_;
    living::LivingAgents agents_;
};

}  // namespace orvek::fake
