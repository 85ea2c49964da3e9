/*
 * Provides the single process-wide WindowServices object, created on the first Window() call.
 */
#include "core/window_services.h"

namespace twlauncher {

WindowServices& Window() {
    static WindowServices services;
    return services;
}

}  // namespace twlauncher
