#pragma once

class QWidget;

namespace korvane {

// A web view draws into a GPU texture that its window composes. Qt gives a
// window such content only when its native window was made for it: a window
// made for plain drawing is destroyed and made anew when the first view
// arrives, so it gets a new native id, lands elsewhere on screen and loses
// the input focus. Composing every frame through the GPU from the start
// would avoid that but costs the idle window a core on a software renderer.
// So the window is made for GPU content before it is first shown and keeps
// drawing plainly; the composition is switched on only when a web view
// joins it.

// Call before the window is first shown; it starts no browser engine and
// makes no graphics context.
void prepareForWebViews(QWidget &window);

// Call before a web view is put into the window of `widget`; the first call
// makes the graphics context the composition draws with. A prepared window
// that gets a web view without it has nothing to compose with and crashes,
// so every place that adopts a web view calls it first.
void composeWebViews(QWidget &widget);

} // namespace korvane
