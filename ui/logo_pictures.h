#pragma once
#include <QImage>

#include <array>

namespace zemui {

// Starts decoding the eleven logo pictures on a second thread, so that the
// decoding overlaps the building of the main window. Call once, early.
void StartDecodingLogoPictures();

// The pictures by number ("logo07.jpg" is 7). Waits for the decoding started
// above, or decodes them now when none was started.
std::array<QImage, 11> TakeLogoPictures();

} // namespace zemui
