// The start-up steps between making the application object and running its
// message loop.
#pragma once

namespace tamarell {

class TApplication;
class BorderWindow;

// Names the application "Tamarell", gives it its icon and creates the main
// window. Raises Exception when a step fails.
BorderWindow* StartUp(TApplication& application);

}  // namespace tamarell
