#pragma once

#include <functional>

// What a card document writes or takes in that the logged-in user's rights
// may deny. The editor asks these rights where the action happens, whatever
// reaches it (a command, a key, a drop, a double-click, a dialog's button);
// the main window answers them from the user's group. A document without an
// answer allows everything.
enum class EditRight {
    Save,       // write the document to the file it has
    SaveAs,     // write it to a file chosen now (a document without a file too)
    AddPicture, // picture items from image files: the Image tool, dropped files
    TakePhoto,  // a webcam photo: the Webcam tool, a camera picture's new photo
    Restack,    // a stacking order dragged in the item list
};

using EditRightCheck = std::function<bool(EditRight)>;
