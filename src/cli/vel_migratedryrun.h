// What tickora-migrate prints after a dry run: what the real run would create and send, what
// would fail, the attachment names the name rules change, the attachments passed over, and an
// estimate of the real run's duration. Texts are UTF-8.
#pragma once

#include <cstdio>

struct TVelMigrateOutcome;

void PrintDryRunFindings(std::FILE* out, const TVelMigrateOutcome& outcome);
