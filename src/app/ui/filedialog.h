// The image-file dialog of Open and Save As, shown with QFileDialog from the set-up in
// app/core/savenames.h.
#pragma once

#include <string>

class QWidget;

// Shows the dialog. On OK sets name and formatId (the chosen filter's id) and returns true.
bool RunImageFileDialog(QWidget* parent, std::string& name, bool open, int& formatId);
