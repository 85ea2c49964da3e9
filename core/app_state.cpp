/*
 * Holds the single launcher state, built on the first App() call, and passes worker records to its
 * sink.
 */
#include "core/app_state.h"

#include "tw_build_settings.h"

namespace twlauncher {

std::string BuildTag() { return twbuild::kBuildTag; }

AppState& App() {
    static AppState state;
    return state;
}

bool PostToWindow(std::unique_ptr<WorkerMessage>& record) {
    // This copy keeps the sink alive during Post.
    std::shared_ptr<WorkerMessageSink> sink = std::atomic_load(&App().sink);
    return sink && sink->Post(record);
}

}  // namespace twlauncher
