/*
 * Checks that a registry owns its services, draws them in name order and keeps track of which
 * registry is current. The services write their life and draws to a log that outlives the
 * registry, so the order of entries shows what was called and when something was destroyed.
 */
#include "viewer/view/model_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs its life and draws into a shared log.
class LoggingService : public ModelService {
 public:
  LoggingService(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  ~LoggingService() override { log_.push_back("destroyed " + name_); }
  void OnAdded() override { log_.push_back("added " + name_); }
  void OnRemoved() override { log_.push_back("removed " + name_); }
  void Draw(IDesignView* /*view*/) override { log_.push_back("draw " + name_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(ModelServicesRegistry, AddsRemovesAndDrawsInNameOrder) {
  std::vector<std::string> log;
  {
    ModelServicesRegistry registry;
    // Add takes ownership whether it succeeds or not, so the caller must not delete or use a
    // rejected service.
    EXPECT_TRUE(registry.Add(u"b", new LoggingService("b", log)));
    EXPECT_TRUE(registry.Add(u"a", new LoggingService("a", log)));
    // "Z" (U+005A) sorts before "a" and "\u00e9" after "b": UTF-16 order.
    EXPECT_TRUE(registry.Add(u"\u00e9", new LoggingService("e-acute", log)));
    EXPECT_TRUE(registry.Add(u"Z", new LoggingService("Z", log)));
    // A taken name: the new service goes, the old one stays.
    EXPECT_FALSE(registry.Add(u"a", new LoggingService("second a", log)));
    EXPECT_EQ(registry.GetCount(), 4);
    log.clear();
    registry.DrawAll(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"draw Z", "draw a", "draw b", "draw e-acute"}));

    log.clear();
    EXPECT_TRUE(registry.Remove(u"b"));
    EXPECT_FALSE(registry.Remove(u"b"));
    EXPECT_FALSE(registry.Remove(u"absent"));
    EXPECT_EQ(log, (std::vector<std::string>{"removed b", "destroyed b"}));
    // Clears the log while Z, a and e-acute are still registered, so the three entries expected
    // below come from the registry's destructor.
    log.clear();
  }
  // Destruction destroys the rest, without OnRemoved.
  EXPECT_EQ(log.size(), 3u);
  for (const std::string& entry : log) EXPECT_EQ(entry.rfind("destroyed", 0), 0u) << entry;
}

TEST(ModelServicesRegistry, DestroyingTheCurrentRegistryLeavesNoneCurrent) {
  std::vector<std::string> log;
  // Stays alive throughout, which shows that the registry does not fall back on another one when
  // the current one dies.
  ModelServicesRegistry kept;
  {
    ModelServicesRegistry current;
    ModelServicesRegistry::SetCurrent(&current);
    EXPECT_EQ(ModelServicesRegistry::GetCurrent(), &current);
  }
  EXPECT_EQ(ModelServicesRegistry::GetCurrent(), nullptr);
  ModelServicesRegistry::SetCurrent(&kept);
  {
    // Only the current registry clears the pointer on destruction; this one was not current, so
    // `kept` stays.
    ModelServicesRegistry other;
  }
  EXPECT_EQ(ModelServicesRegistry::GetCurrent(), &kept);
  ModelServicesRegistry::SetCurrent(nullptr);
}

}  // namespace
