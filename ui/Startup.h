// The start-up steps between making the application object and running its
// message loop.
#pragma once

namespace tamarell {

class TApplication;
class TForm1;

// Names the application "Tamarell", gives it its icon and creates the main
// window. Raises Exception when a step fails.
TForm1* StartUp(TApplication& Application);

}  // namespace tamarell
