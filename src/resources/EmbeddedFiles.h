#pragma once

// Makes the templates and artwork compiled into this library reachable under
// ":/templates" and ":/bitmaps". Safe to call any number of times.
void RegisterEmbeddedFiles();
