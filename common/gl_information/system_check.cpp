/*
 * Judges whether the computer and its graphics card meet the requirements, hands each verdict to
 * the result callback and writes the reports to the log. Run leads the way: the system's data is
 * gathered and its RAM judged first, then the GL tests run, and only if they pass are the card's
 * memory, acceleration and buffers judged. The judging methods read members that the two
 * information objects fill, so they must come after the gathering. Either object may be null, and
 * its checks then drop out. FilterFatalResults stands apart and thins out a list of results
 * already collected.
 */
#include "common/gl_information/system_check.h"

#include <string>
#include <utility>

#include "common/gl_information/gl_information.h"
#include "common/gl_information/linux/system_information_linux.h"
#include "common/gl_information/system_information.h"
#include "common/utils/file_logger.h"
#include "common/utils/file_utils.h"

namespace mirova::systemcheck {

namespace {

// Thresholds in KB.
constexpr int32_t kGpuRamRecommendedKB = 1048576;
// 256 MB. The bounds are inclusive: a card with exactly this much gets the milder advice, and one
// with exactly 1048576 KB (1 GB) passes.
constexpr int32_t kGpuRamMinimumKB = 262144;
// 4 GB; below it and down to the 2 GB of the next constant the outcome is advice, and under that
// an error.
constexpr int32_t kSystemRamRecommendedKB = 4194304;
constexpr int32_t kSystemRamMinimumKB = 2097152;

// The text goes to the log as it stands: a percent sign in it is no placeholder.
void Log(const std::string& text) { utils::CFileLogger::LogF(u"%S", text); }

}  // namespace

// Takes over both objects. The parameters have the members' names: inside the parentheses the
// parameter is meant, so each one is moved into its member.
SystemCheck::SystemCheck(ProgressCallback progressCallback, ResultCallback resultCallback,
                         std::unique_ptr<SystemInformation> systemInformation,
                         std::unique_ptr<GlInformation> glInformation)
    : progressCallback(std::move(progressCallback)),
      resultCallback(std::move(resultCallback)),
      systemInformation(std::move(systemInformation)),
      glInformation(std::move(glInformation)) {}

// Defined here, where the headers of both information classes are included, because deleting
// through a unique_ptr needs the complete type.
SystemCheck::~SystemCheck() = default;

void SystemCheck::Deliver(const SystemResult& result) const { CallHelper(resultCallback, result); }

// Returns the path that the system's part gave, or an empty one when that part was not asked for
// or the run was abandoned at the start. A true from the progress callback abandons.
mirova_ustring SystemCheck::Run(bool includeSystemInformation) {
  if (progressCallback && progressCallback(5)) return {};

  mirova_ustring reportPath;
  if (includeSystemInformation && systemInformation) {
    mirova_ustring folder;
    utils::GetTempFolder(folder);
    reportPath = systemInformation->Run(folder);
    // The path does not tell whether the gatherer was itself abandoned, so the callback is asked
    // again. On true, what was gathered still reaches the log, but no requirement is judged and no
    // closing verdict delivered.
    if (progressCallback && progressCallback(5)) {
      Log(systemInformation->Report() + "\n");
      return reportPath;
    }
    // Gives no answer back: too little system RAM is delivered as a result of its own but does not
    // turn the closing verdict on the GPU tests.
    RunSystemTests();
  }

  bool passed = true;
  if (glInformation) {
    const bool ok = glInformation->RunTests();
    // Copied even when the tests failed, so that the names of the card are at hand after the run
    // in either case.
    glRenderer = mirova_ustring(glInformation->glRenderer);
    glVendor = mirova_ustring(glInformation->glVendor);
    glVersion = mirova_ustring(glInformation->glVersion);
    if (!ok) passed = false;
  }
  // Skipped after failed GL tests, so the memory, acceleration and buffer outcomes are then absent
  // rather than reported as failures.
  if (passed) passed = RunGraphicsCardTests(includeSystemInformation);

  // One summary closes a run that was not abandoned, after the single outcomes and before the
  // reports are logged.
  if (passed) {
    Deliver(SystemResult(SystemResult::kPassed, u"All GPU tests have passed.",
                         u"Graphics card capability tests have passed."));
  } else {
    Deliver(SystemResult(SystemResult::kWarning, u"Some GPU tests have failed.", {}));
  }

  if (includeSystemInformation && systemInformation) {
    Log(systemInformation->Report() + "\n");
  } else if (systemInformation) {
    // Nothing was gathered in this case, so only the kernel's release is logged. KernelRelease is
    // static and reads the file itself, without needing a run.
    Log(systemInformation->ReportOsVersion(mirova_ustring("linux " + SystemInformationLinux::KernelRelease())) +
        " \n");
  }
  if (glInformation) Log(glInformation->Report() + "\n");
  return reportPath;
}

// False as soon as one requirement is not met, but the checks go on to the end so that each
// shortcoming gets its own outcome.
bool SystemCheck::RunGraphicsCardTests(bool includeSystemInformation) {
  bool result = true;
  if (includeSystemInformation && systemInformation) {
    // Filled only by a gathering run, hence the condition above. For example 16760832 KB passes,
    // 524288 KB (512 MB) is below the recommended amount, and -1 means unknown.
    const int32_t m = systemInformation->adapterRamKB;
    if (m >= kGpuRamRecommendedKB) {
      Deliver(SystemResult(SystemResult::kPassed, u"Graphics card recommended RAM requirement test succeeded.",
                           u"Graphics card RAM requirement has been met!"));
    } else {
      result = false;
      if (m >= kGpuRamMinimumKB) {
        // The placeholders in the details are not filled in here; the text is passed on as it
        // stands, together with a status that names the case.
        Deliver(SystemResult(SystemResult::kAdvice, u"Graphics card RAM is below the recommended amount.",
                             u"Your %s graphics card has %d MB of graphics card memory. Vellomar recommends that your "
                             u"graphics card have %d MB or more of RAM. Performance may be significantly impacted.",
                             SystemResult::kStatusGpuRamBelowRecommended));
      } else if (m == -1) {
        // Asked before the last branch, because -1 is also less than the minimum and would
        // otherwise be taken for a very small card.
        Deliver(SystemResult(SystemResult::kError, u"Graphics card RAM information is missing.",
                             u"Graphics card information is missing.", SystemResult::kStatusGpuRamMissing));
      } else {
        Deliver(SystemResult(SystemResult::kAdvice, u"Graphics card RAM is below the minimum amount.",
                             u"We were unable to determine the graphics memory available. Vellomar requires 256MB of "
                             u"graphics memory to run."));
      }
    }
  }
  if (!glInformation) return result;

  if (glInformation->hardwareAccelerated) {
    Deliver(SystemResult(SystemResult::kPassed, u"Graphics card Hardware Acceleration requirement succeeded.",
                         u"Graphics card Hardware Acceleration requirement has been met!"));
  } else {
    // The status delivered here outranks the others in FilterFatalResults.
    result = false;
    Deliver(SystemResult(SystemResult::kError, u"Hardware acceleration is not available.",
                         u"Hardware acceleration is unsupported or has been disabled on your %s graphics card. "
                         u"Vellomar requires that you use a hardware accelerated graphics card.",
                         SystemResult::kStatusNoHardwareAcceleration));
  }

  // The buffers: met, unknown (-1) or too small, each with its own texts.
  struct BufferRequirement {
    int32_t bits;
    // Each buffer has its own rule: color must be exactly 24 bits, so 32 is not met, while depth
    // needs at least 24 and stencil at least 8. An unknown -1 meets none of them.
    bool met;
    const char16_t* metMessage;
    const char16_t* missingMessage;
    int32_t missingStatus;
    const char16_t* unmetMessage;
    const char16_t* unmetDetails;
    int32_t unmetStatus;
  };
  const int32_t c = glInformation->colorBits;
  const int32_t d = glInformation->depthBits;
  const int32_t s = glInformation->stencilBits;
  // The rows are delivered in this order. Where a text numbers its placeholders, as in %2$d, one
  // value can appear twice in the sentence.
  const BufferRequirement buffers[] = {
      {c, c == 24, u"Graphics card color buffer requirement succeeded.", u"Color buffer information is missing.",
       SystemResult::kStatusColorBufferMissing, u"Color buffer information does not meet the minimum requirement.",
       u"Your %1$s graphics card has a color buffer other than %2$d bits. Vellomar recommends a %2$d bit color buffer "
       u"for your graphics card. You may see display issues with your current configuration.",
       SystemResult::kStatusColorBufferNot24},
      {d, d >= 24, u"Graphics card depth buffer requirement succeeded.", u"Depth buffer information is missing.",
       SystemResult::kStatusDepthBufferMissing, u"Depth buffer information does not meet the minimum requirement.",
       u"Your %1$sgraphics card has a depth buffer that is less than %2$d bits. Vellomar recommends a %2$d bit or "
       u"more depth buffer for your graphics card. You may see display issues with your current configuration.",
       SystemResult::kStatusDepthBufferTooSmall},
      {s, s >= 8, u"Graphics card stencil buffer requirement succeeded.", u"Stencil buffer information is missing.",
       SystemResult::kStatusStencilBufferMissing, u"Stencil buffer information does not meet the minimum requirement.",
       u"Your %s graphics card has a stencil buffer that is less than %d bits. Shadows may display incorrectly on "
       u"your current configuration.",
       SystemResult::kStatusStencilBufferTooSmall},
  };
  for (const BufferRequirement& buffer : buffers) {
    if (buffer.met) {
      Deliver(SystemResult(SystemResult::kPassed, buffer.metMessage, {}));
      continue;
    }
    result = false;
    // Reached only when the rule is not met, so this merely parts unknown from too small. The
    // missing text serves as both message and details.
    if (buffer.bits == -1) {
      Deliver(SystemResult(SystemResult::kAdvice, buffer.missingMessage, buffer.missingMessage, buffer.missingStatus));
    } else {
      Deliver(SystemResult(SystemResult::kAdvice, buffer.unmetMessage, buffer.unmetDetails, buffer.unmetStatus));
    }
  }

  // Without a renderer's name there is nothing to judge; the test is reported as skipped and
  // leaves the overall answer alone.
  if (glInformation->glRenderer.empty()) {
    Deliver(SystemResult(SystemResult::kPassed, u"Skipping optimal graphics card requirement test.", {}));
  } else if (glInformation->optimalGpu) {
    Deliver(SystemResult(SystemResult::kPassed, u"Optimal graphics card requirement succeeded.", {}));
  } else {
    result = false;
    Deliver(SystemResult(SystemResult::kWarning, u"Using non-optimal graphics card.",
                         u"Vellomar has detected you are using a %s graphics card when your system is capable of using "
                         u"an AMD or NVIDIA graphics card. Vellomar will likely perform better if you change your "
                         u"system to use the AMD or NVIDIA card.",
                         SystemResult::kStatusNonOptimalGpu));
  }
  return result;
}

// Reads installedRamKB, so the gathering has to come first. 3145728 KB (3 GB) gives advice,
// 1048576 KB (1 GB) an error, and -1 the missing outcome; the branch for -1 must precede the last
// one, which would accept it too.
void SystemCheck::RunSystemTests() {
  if (!systemInformation) return;
  const int32_t r = systemInformation->installedRamKB;
  if (r >= kSystemRamRecommendedKB) {
    Deliver(SystemResult(SystemResult::kPassed, u"System recommended RAM requirement test succeeded.",
                         u"System RAM requirement has been met!"));
  } else if (r >= kSystemRamMinimumKB) {
    Deliver(SystemResult(SystemResult::kAdvice, u"System RAM is below the recommended amount.",
                         u"Your computer's system RAM is %ld MB. Vellomar recommends %ld GB or more of system RAM. "
                         u"Performance may be significantly impacted.",
                         SystemResult::kStatusSystemRamBelowRecommended));
  } else if (r == -1) {
    Deliver(SystemResult(SystemResult::kError, u"System RAM information is missing.",
                         u"System RAM information is missing.", SystemResult::kStatusSystemRamMissing));
  } else {
    Deliver(SystemResult(SystemResult::kError, u"System RAM is below the minimum amount.",
                         u"Your computer's system RAM is %ld MB. Vellomar requires %ld GB or more of system RAM.",
                         SystemResult::kStatusSystemRamBelowMinimum));
  }
}

// Works in two passes: the first finds the gravest status, the second copies what is still worth
// telling beside it. The order is kept, and a list without a fatal status comes back whole.
std::vector<SystemResult> SystemCheck::FilterFatalResults(const std::vector<SystemResult>& results) {
  // 0 stands for nothing found, so a status that is to count as fatal must not be 0.
  int32_t fatal = 0;
  for (const SystemResult& result : results) {
    // Missing acceleration outweighs a version problem wherever it stands in the list, so it
    // replaces one found earlier and ends the search.
    if (result.status == SystemResult::kStatusNoHardwareAcceleration) {
      fatal = result.status;
      break;
    }
    // The first version problem is noted, but the loop runs on, since missing acceleration may
    // still follow.
    if (fatal == 0 && (result.status == SystemResult::kStatusVersionUnreadable ||
                       result.status == SystemResult::kStatusVersionTooLow)) {
      fatal = result.status;
    }
  }
  if (fatal == 0) return results;

  std::vector<SystemResult> kept;
  for (const SystemResult& result : results) {
    const int32_t status = result.status;
    // Compares by number, so the order of the status constants matters: a new status placed
    // between either pair of ends is dropped as well whenever something fatal is present.
    const bool lesser = (status >= SystemResult::kStatusOpenGLSetupFailed &&
                         status <= SystemResult::kStatusFramebufferFailed) ||
                        (status >= SystemResult::kStatusNonOptimalGpu &&
                         status <= SystemResult::kStatusStencilBufferTooSmall);
    // With both a version too low and no acceleration in the list, the version result is dropped;
    // this test spares it when it is the fatal one itself.
    const bool hiddenVersion = fatal == SystemResult::kStatusNoHardwareAcceleration &&
                               (status == SystemResult::kStatusVersionUnreadable ||
                                status == SystemResult::kStatusVersionTooLow);
    if (!lesser && !hiddenVersion) kept.push_back(result);
  }
  return kept;
}

}  // namespace mirova::systemcheck
