// The job operation table: for every command that runs on the worker thread, the operation of
// the shared operation table (the same one lumora-cli's --op uses) and how the command's five
// job arguments become that operation's values, which the table's binder checks. The pipeline
// that runs them is part of CLumoraDoc (jobs.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "processing/operations.h"

class LmImage;

using JobArguments = std::array<int32_t, 5>;

// Whether the command runs on the worker thread.
bool IsJobCommand(int command);

// The operation of a job command bound to these arguments by the operation table's binder.
// False with the binder's reason when the arguments are refused, or when the id is not a job
// command.
bool BindJob(int command, const JobArguments& args, lm::OperationCall& call, std::string& reason);

// Binds and runs the operation of a job command on the image. On failure returns false with
// the text a user sees: the command's name and the reason ("Increase Bpp: the image already
// has 24 bits per pixel, more than 8").
bool RunJobOperation(int command, const JobArguments& args, LmImage& image, std::string& error);
