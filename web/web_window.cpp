#include "web/web_window.h"

namespace checkout {

void ShutdownWebView() {}

}  // namespace checkout
