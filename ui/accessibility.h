#pragma once

class QComboBox;
class QSlider;

// What a screen reader is told beyond what Qt tells by itself.
namespace zemui {

// Installs, once, the accessibility factory of the tool's windows: the main
// window is a window (not a bare panel), and sliders marked with
// MarkTenthsSlider give the value the window shows beside them.
void InstallAccessibility();

// The slider's accessible value is its position in tenths ("0.7" for 7),
// as its value box shows it.
void MarkTenthsSlider(QSlider* slider);

// The list's accessible name is its accessible name (its label's text),
// its value the entry it shows.
void MarkNamedList(QComboBox* list);

} // namespace zemui
