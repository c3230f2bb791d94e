// The phases of a run, in run order; each runs its frame over the run (one file per phase).
#pragma once

class TVelConvertRun;

// The import profile and category, then the agents as inactive users (vel_convertusers.cpp).
void ConvertUserAccounts(TVelConvertRun& run);
// POP3 and SMTP accounts (vel_convertaccounts.cpp).
void ConvertPop3Accounts(TVelConvertRun& run);
void ConvertSmtpAccounts(TVelConvertRun& run);
// The import group, every label flat, then under its parent (vel_convertlabels.cpp).
void ConvertLabels(TVelConvertRun& run);
// Text blocks and signatures (vel_convertsignatures.cpp).
void ConvertTextBlocks(TVelConvertRun& run);
void ConvertSignatures(TVelConvertRun& run);
// Every ticket's entries as items with their attachments (vel_convertticket.cpp).
void ConvertTickets(TVelConvertRun& run);
