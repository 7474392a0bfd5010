#pragma once
// The process entry: start-up, the loop of application passes, and teardown. Answers the process
// exit code.
int RunEntryPoint();
