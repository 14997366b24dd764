#pragma once
// The running program's own file as a host path, found when the host
// started (terminal.cpp); empty when the system cannot tell.
const char* program_host_path();
