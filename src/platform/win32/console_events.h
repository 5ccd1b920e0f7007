// What the key window hands to the console events.
#pragma once

// A Ctrl+C that the window found waiting as a key when it ended: typed after the answer, so
// during the split. The next handler added gets it as CTRL_C_EVENT at once.
void keepCtrlCForHandler();
