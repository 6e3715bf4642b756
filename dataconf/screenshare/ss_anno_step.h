// The annotation step trace: numbered log lines that follow one annotation
// from the user's call through the roles, the annotation layer and the
// session to the registry, and back on the receiving side. Each step has a
// detailed form (every step, log module "aux_oper", debug level) and, for
// the main steps, a short form ("aux_normal", info level), so a field log
// at info level still shows where an annotation stopped.
#ifndef DATACONF_SCREENSHARE_SS_ANNO_STEP_H
#define DATACONF_SCREENSHARE_SS_ANNO_STEP_H

#include <cstdint>
#include <string>

enum class SsAnnoTrace : uint32_t {
  kCreateDetailed,  // 16 steps
  kCreateShort,     // 5 steps
  kReceiveDetailed,  // 8 steps
  kReceiveShort,     // 3 steps
};

// The line of step `step` (1-based) of `trace` with `details` appended:
// "[O][AnnoCreate][Step][s/n][text]details" (AnnoRecive for the receive
// traces). Empty for a step outside the table.
std::string SsAnnoStepLine(SsAnnoTrace trace, uint8_t step, const std::string& details);
// Writes that line to the trace's log module and level.
void SsAnnoStep(SsAnnoTrace trace, uint8_t step, const std::string& details);

#endif  // DATACONF_SCREENSHARE_SS_ANNO_STEP_H
