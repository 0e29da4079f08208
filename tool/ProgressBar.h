#pragma once

namespace tool {

inline constexpr int kProgressBarSteps = 60;

// Draws one more step of a bar on the cursor's row, with the percentage in its middle. Step 0
// begins the bar and the last step ends its line. Without a console nothing is drawn.
void drawProgressBar(int step);

}  // namespace tool
