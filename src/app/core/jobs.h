// The job operation table: for every command that runs on the worker thread, the operation of
// the shared operation table (the same one lumora-cli's --op uses) and how the command's five
// job arguments become that operation's arguments. The pipeline that runs them is part of
// CLumoraDoc (jobs.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class LmImage;

using JobArguments = std::array<int32_t, 5>;

// An operation of the shared table with its argument values.
struct JobCall {
    const char* operation = nullptr;
    std::vector<double> arguments;
};

// Whether the command runs on the worker thread.
bool IsJobCommand(int command);

// The call a job command makes with these arguments; operation is null for other ids.
JobCall JobCallFor(int command, const JobArguments& args);

// Runs the operation of a job command on the image. False when the id is not a job command or
// the operation failed (error then holds the operation's reason).
bool RunJobOperation(int command, const JobArguments& args, LmImage& image, std::string& error);
