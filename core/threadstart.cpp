#include "threadstart.h"

#include "caught.h"

namespace threadstart {

Started start(std::function<void(std::stop_token)> body) {
    Started started;
    try {
        started.thread = std::jthread(std::move(body));
    } catch (...) {
        started.refused = caught::cause();
    }
    return started;
}

} // namespace threadstart
