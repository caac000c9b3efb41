// JNI_OnLoad against a hand-made VM: the version check, what is registered, and what is
// logged on each path.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "model/pix_power_params.h"
#include "tests/support/params_expectations.h"
#include "tests/support/log_capture.h"

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace zelolun {
namespace {

using testing::LogCapture;
using testing::LogLine;

struct Registered {
    std::string name;
    std::string signature;
    void* function;
};

// One fake VM and environment at a time; the callbacks find it here.
struct FakeVm {
    jint getEnvResult = JNI_OK;
    jint requestedVersion = 0;
    jint registerResult = 0;
    bool classMissing = false;
    int envCalls = 0;
    std::string foundClass;
    std::vector<Registered> registered;

    // The function tables by their members' types: the platform's and OpenJDK's jni.h
    // name the structs differently.
    std::remove_const_t<std::remove_pointer_t<decltype(JavaVM::functions)>> invoke{};
    std::remove_const_t<std::remove_pointer_t<decltype(JNIEnv::functions)>> native{};
    JavaVM vm{};
    JNIEnv env{};
    int classToken = 0;

    static FakeVm* current;

    FakeVm() {
        current = this;
        invoke.GetEnv = [](JavaVM*, void** out, jint version) -> jint {
            current->requestedVersion = version;
            if (current->getEnvResult != JNI_OK) return current->getEnvResult;
            *out = &current->env;
            return JNI_OK;
        };
        native.FindClass = [](JNIEnv*, const char* name) -> jclass {
            ++current->envCalls;
            current->foundClass = name;
            if (current->classMissing) return nullptr;  // a real VM leaves NoClassDefFoundError pending
            return reinterpret_cast<jclass>(&current->classToken);
        };
        native.RegisterNatives = [](JNIEnv*, jclass, const JNINativeMethod* methods, jint count) -> jint {
            ++current->envCalls;
            for (jint i = 0; i < count; ++i) {
                current->registered.push_back({methods[i].name, methods[i].signature, methods[i].fnPtr});
            }
            return current->registerResult;
        };
        native.DeleteLocalRef = [](JNIEnv*, jobject) {};
        vm.functions = &invoke;
        env.functions = &native;
    }
    ~FakeVm() { current = nullptr; }
};

FakeVm* FakeVm::current = nullptr;

TEST(JniOnLoad, RegistersBothNativesAndLogsNothing) {
    FakeVm fake;
    LogCapture log;
    EXPECT_EQ(JNI_OnLoad(&fake.vm, nullptr), 0x00010006);
    EXPECT_EQ(fake.requestedVersion, 0x00010006);
    EXPECT_EQ(fake.foundClass, "com/zelo/lun/ExtBatteryStats");
    ASSERT_EQ(fake.registered.size(), 2u);
    EXPECT_EQ(fake.registered[0].name, "nativeGetPixPower");
    EXPECT_EQ(fake.registered[0].signature, "()D");
    EXPECT_EQ(fake.registered[1].name, "nativeSetParam");
    EXPECT_EQ(fake.registered[1].signature, "(IDDDDDD)V");
    EXPECT_TRUE(log.lines().empty());
}

TEST(JniOnLoad, VersionMismatchIsLoggedAndNothingRegistered) {
    FakeVm fake;
    fake.getEnvResult = JNI_EVERSION;
    LogCapture log;
    EXPECT_EQ(JNI_OnLoad(&fake.vm, nullptr), -1);
    EXPECT_EQ(fake.envCalls, 0);
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{{6, std::nullopt, "JNI version mismatch error"}}));
}

// A method the class lacks, or the class itself missing: where the platform's runtime
// would abort, the load is refused with the failure line.
TEST(JniOnLoad, RegistrationFailureIsLoggedWithItsStatus) {
    for (bool classMissing : {false, true}) {
        SCOPED_TRACE(classMissing ? "class missing" : "RegisterNatives fails");
        FakeVm fake;
        fake.registerResult = -1;
        fake.classMissing = classMissing;
        LogCapture log;
        EXPECT_EQ(JNI_OnLoad(&fake.vm, nullptr), -1);
        EXPECT_EQ(log.lines(),
                  (std::vector<LogLine>{
                      {6, std::nullopt, "jni ExtBatteryStats registration failure, status: -1"}}));
        EXPECT_EQ(fake.registered.empty(), classMissing);
    }
}

// The registered functions take the environment and receiver first, then the Java
// arguments in order.
TEST(JniOnLoad, RegisteredFunctionsReachTheModel) {
    FakeVm fake;
    LogCapture log;
    ASSERT_EQ(JNI_OnLoad(&fake.vm, nullptr), 0x00010006);
    using SetParam = void (*)(JNIEnv*, jobject, jint, jdouble, jdouble, jdouble, jdouble, jdouble, jdouble);
    using GetPixPower = jdouble (*)(JNIEnv*, jobject);
    auto setParam = reinterpret_cast<SetParam>(fake.registered[1].function);
    auto getPixPower = reinterpret_cast<GetPixPower>(fake.registered[0].function);
    setParam(&fake.env, nullptr, 321, 17.5, 500, 40, 200, 220, 330);
    testing::expectRecord(currentPixPowerParams(), PixPowerParams{321, 17.5, 1130.0, 1250.0, 1910.0, 170.0});
    EXPECT_EQ(log.lines().size(), 2u);
    // On an ordinary host there is no screen to read: the estimate is the base power.
    EXPECT_EQ(getPixPower(&fake.env, nullptr), 17.5);
}

}  // namespace
}  // namespace zelolun
