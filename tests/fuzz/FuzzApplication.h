#pragma once

// Set-up shared by the fuzz targets: the private folders and settings of the
// test harness, the offscreen platform, the program's resources and the
// prompt helper in test mode, and one application object for the whole run.
namespace FuzzApplication {

void start();

} // namespace FuzzApplication
