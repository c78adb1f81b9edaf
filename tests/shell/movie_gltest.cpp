// Movie recording in the running program: a scrolling console recorded for
// three seconds with sound from SDL's disk audio driver, read back by ffprobe
// and decoded by ffmpeg; each conversion (graphics card or processor) against
// a screenshot of the screen it recorded; a recording that runs out of file
// space.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testfiles.h"

namespace
{
    struct movierun : testing::Test
    {
        std::string root, home, work;

        void SetUp() override
        {
            if(!getenv("DISPLAY")) SKIP_MISSING("no display");
            if(!havetool("ffprobe") || !havetool("ffmpeg")) SKIP_MISSING("ffmpeg is not installed");
            const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
            root = testing::TempDir() + "movie_" + info->name() + "_" + std::to_string(getpid()) + "/";
            home = root + "home/";
            work = root + "work/";
            ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + home + "' '" + work + "'").c_str()), 0);
        }
        void TearDown() override
        {
            if(!getenv("KEEPHOME") && !root.empty()) (void)system(("rm -rf '" + root + "'").c_str());
        }

        // Runs the program with the script until it quits; the exit code, or
        // -1 when it was killed or had to be. A file size limit makes every
        // write past it fail, as a full disk does.
        int run(const std::string &script, long filelimit = 0)
        {
            std::vector<std::string> args = { GLIMMERHAVN_PROGRAM, "-q" + home, "-glog.txt", "-t0", "-w640", "-h480", "-x" + script };
            pid_t pid = fork();
            if(pid < 0) return -1;
            if(!pid)
            {
                if(chdir(work.c_str())) _exit(97);
                setenv("SDL_AUDIODRIVER", "disk", 1);
                setenv("SDL_DISKAUDIOFILE", (root + "audio.raw").c_str(), 1);
                setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
                if(filelimit)
                {
                    signal(SIGXFSZ, SIG_IGN);
                    struct rlimit r = { rlim_t(filelimit), rlim_t(filelimit) };
                    setrlimit(RLIMIT_FSIZE, &r);
                }
                std::vector<char *> argv;
                for(std::string &a : args) argv.push_back(&a[0]);
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                _exit(96);
            }
            int status = 0;
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while(waitpid(pid, &status, WNOHANG) != pid)
            {
                if(std::chrono::steady_clock::now() >= end) { kill(pid, SIGKILL); waitpid(pid, &status, 0); return -1; }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }

        std::string log() const { return readfile(home + "log.txt"); }

        // A console that scrolls by a line every 100 ms while `millis` of
        // movie are recorded from the first frame on; the log gets the clock
        // at the start and at the stop ("recorded from A to B").
        static std::string recording(const std::string &settings, const std::string &name, int millis)
        {
            return settings + "; loop i 40 [sleep (* $i 100) [echo scrolling line $i]]; sleep 1 [movie " + name +
                   "; start = (getmillis 1); sleep " + std::to_string(millis) +
                   " [echo recorded from $start to (getmillis 1); movie \"\"; quit]]";
        }

        std::string probe(const std::string &file, const std::string &entries) const
        {
            return commandoutput("ffprobe -v error -show_entries " + entries + " -of compact=nk=0 '" + home + file + "' 2>&1");
        }
        std::string decodeerrors(const std::string &file) const
        {
            return commandoutput("ffmpeg -nostdin -v error -i '" + home + file + "' -f null - 2>&1");
        }
    };

    int field(const std::string &text, const std::string &key)
    {
        size_t at = text.find(key + "=");
        return at == std::string::npos ? -1 : atoi(text.c_str() + at + key.size() + 1);
    }
}

TEST_F(movierun, threesecondswithsoundreadbackbyffprobe)
{
    ASSERT_EQ(run(recording("", "clip", 3000)), 0) << log();
    std::string l = log();
    EXPECT_NE(l.find("movie recording to: clip.avi 320x240 @ 24fps + sound"), std::string::npos) << l;
    EXPECT_NE(l.find("movie recording halted: stopped, "), std::string::npos) << l;
    std::string video = probe("clip.avi", "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames -select_streams v");
    EXPECT_NE(video.find("codec_name=rawvideo"), std::string::npos) << video;
    EXPECT_NE(video.find("pix_fmt=yuv420p"), std::string::npos) << video;
    EXPECT_EQ(field(video, "width"), 320) << video;
    EXPECT_EQ(field(video, "height"), 240) << video;
    EXPECT_NE(video.find("r_frame_rate=24/1"), std::string::npos) << video;
    // The sleep ends at the first frame after its time: on a busy machine
    // that is later than 3 seconds.
    int from = 0, to = 0;
    size_t at = l.find("recorded from ");
    ASSERT_NE(at, std::string::npos) << l;
    ASSERT_EQ(sscanf(l.c_str() + at, "recorded from %d to %d", &from, &to), 2) << l;
    EXPECT_GE(to - from, 3000);
    // Gaps between slow game frames are filled with repeats, but the stop
    // drops what is still queued for the encoder: on a busy machine (two
    // queued game frames of up to a quarter second each) up to 12 fewer.
    int expected = (to - from) * 24 / 1000, frames = field(video, "nb_frames");
    EXPECT_LE(frames, expected + 2) << video << " after " << to - from << " ms";
    EXPECT_GE(frames, expected - 12) << video << " after " << to - from << " ms";
    std::string audio = probe("clip.avi", "stream=codec_name,sample_rate,channels -select_streams a");
    EXPECT_NE(audio.find("codec_name=pcm_s16le"), std::string::npos) << audio;
    EXPECT_EQ(field(audio, "channels"), 2) << audio;
    EXPECT_EQ(decodeerrors("clip.avi"), "");
}

TEST_F(movierun, graphicscardandprocessorconversionsagree)
{
    // The same scene through the GPU YUV planes, the GPU packed YUV pass with
    // the processor's planar step, and the processor alone (window size,
    // scaled by the writer). The console text must come out in each, and
    // each recording ends with a screenshot of the screen it shows.
    const char *const paths[] = {"gpuyuv", "gpupacked", "processor"};
    ASSERT_EQ(run("moviesound 0; loop i 12 [echo a console line that fills the view $i]; sleep 1 [gpuyuv]; "
                  "alias gpuyuv [movieaccel 1; movieaccelyuv 1; movie gpuyuv; sleep 400 [screenshot gpuyuv.png; movie \"\"; gpupacked]]; "
                  "alias gpupacked [movieaccelyuv 0; movie gpupacked; sleep 400 [screenshot gpupacked.png; movie \"\"; processor]]; "
                  "alias processor [movieaccel 0; movie processor; sleep 400 [screenshot processor.png; movie \"\"; quit]]"), 0) << log();
    for(const char *name : paths)
    {
        SCOPED_TRACE(name);
        std::string file = std::string(name) + ".avi";
        EXPECT_EQ(decodeerrors(file), "");
        std::string video = probe(file, "stream=width,height");
        EXPECT_EQ(field(video, "width"), 320) << video;
        EXPECT_EQ(field(video, "height"), 240) << video;
        // Light text over the main menu's background: some pixels are
        // bright, and the picture spans a wide range.
        std::string stats = commandoutput("ffmpeg -nostdin -v error -i '" + home + file +
                                          "' -frames:v 1 -vf signalstats,metadata=print:file=- -f null - 2>&1");
        size_t ymax = stats.find("lavfi.signalstats.YMAX=");
        ASSERT_NE(ymax, std::string::npos) << stats;
        EXPECT_GT(atoi(stats.c_str() + ymax + 23), 150) << stats;
        size_t ymin = stats.find("lavfi.signalstats.YMIN=");
        ASSERT_NE(ymin, std::string::npos) << stats;
        EXPECT_LT(atoi(stats.c_str() + ymin + 23), atoi(stats.c_str() + ymax + 23) - 60) << stats;
    }
    // Each against the screenshot taken as it stopped, halved by ffmpeg's
    // area filter (the writer's 2 x 2 average) and turned into the same
    // planes: 40 dB allows rounding, not an error of a few levels (three
    // levels everywhere is 38.6 dB). The stop may drop a queued frame or
    // two of the moving background, so the best of the last three frames
    // counts; the rows of the recording status, which only the screen
    // shows, are left out.
    for(const char *name : paths)
    {
        SCOPED_TRACE(name);
        std::string file = home + name;
        std::string counted = commandoutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
                                            file + ".avi'");
        int last = atoi(counted.c_str()) - 1;
        ASSERT_GT(last, 0) << counted;
        std::string psnr = commandoutput(
            "ffmpeg -nostdin -i '" + file + ".avi' -loop 1 -i '" + file + ".png' -lavfi '[0:v]select=gte(n\\," +
            std::to_string(last - 2) + "),setpts=N,crop=320:200:0:0,format=yuv420p[m];"
            "[1:v]setpts=N,scale=320:240:flags=area,crop=320:200:0:0,format=yuv420p[s];[m][s]psnr=shortest=1' -f null - 2>&1");
        size_t at = psnr.rfind("max:");
        ASSERT_NE(at, std::string::npos) << psnr;
        EXPECT_GE(atof(psnr.c_str() + at + 4), 40.0) << psnr;
    }
}

TEST_F(movierun, afulldiskstopstherecordingandleavesareadablefile)
{
    // Writes past 2 MB fail: about a dozen frames fit.
    ASSERT_EQ(run(recording("moviesound 1", "full", 3000), 2000000), 0) << log();
    std::string l = log();
    EXPECT_NE(l.find("movie recording halted: file error, "), std::string::npos) << l;
    EXPECT_EQ(decodeerrors("full.avi"), "");
    std::string video = probe("full.avi", "stream=width,height -select_streams v");
    EXPECT_EQ(field(video, "width"), 320) << video;
    // Every chunk that fit is there and decodes (repeats share a chunk).
    std::string counted = commandoutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
                                        home + "full.avi'");
    EXPECT_GT(atoi(counted.c_str()), 2) << counted;
    EXPECT_LT(atoi(counted.c_str()), 18) << counted;
}

TEST_F(movierun, namesandsizes)
{
    // A name with an extension keeps it; an odd size is rounded up; a name
    // that leaves the home folder is refused; a second start while recording
    // does nothing; movierecording follows the state.
    ASSERT_EQ(run("moviesound 0; moview 321; movieh 241; sleep 1 [echo before (movierecording); movie odd.raw; "
                  "echo during (movierecording); movie other; sleep 300 [movie \"\"; echo after (movierecording); "
                  "movie ../outside; movie /tmp/absolute; quit]]"), 0) << log();
    std::string l = log();
    EXPECT_NE(l.find("before 0"), std::string::npos) << l;
    EXPECT_NE(l.find("movie recording to: odd.raw 322x242 @ 24fps\n"), std::string::npos) << l;
    EXPECT_NE(l.find("during 1"), std::string::npos) << l;
    EXPECT_NE(l.find("after 0"), std::string::npos) << l;
    EXPECT_NE(l.find("unable to create file ../outside"), std::string::npos) << l;
    EXPECT_NE(l.find("unable to create file /tmp/absolute"), std::string::npos) << l;
    EXPECT_EQ(readfile(home + "other.avi"), "");
    EXPECT_EQ(readfile(root + "outside"), "");
    std::string video = probe("odd.raw", "stream=width,height");
    EXPECT_EQ(field(video, "width"), 322) << video;
    EXPECT_EQ(field(video, "height"), 242) << video;
}
