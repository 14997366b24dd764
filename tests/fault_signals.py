"""Every signal whose default action ends a process, sent while the editor
runs on a pseudo-terminal (the terminal restored, bracketed paste off, the
cursor shown again, nothing saved, and the program dead by that signal);
SIGTERM, SIGHUP and SIGINT at random moments of a save (the settings file
and the binary macro are always either the old or the new complete file,
never a torn one); Ctrl-C in command-line mode; no core file."""
import os
import random
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_support import Machine, board_log, linux_only  # noqa: E402
from harness import run_tests  # noqa: E402
from pty_screen import Terminal  # noqa: E402

ENDING_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
# The default action of each of these ends the process.
FATAL_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                 signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF,
                 signal.SIGABRT, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL,
                 signal.SIGSYS, signal.SIGTRAP)
PASTE_ON, PASTE_OFF = b"\x1b[?2004h", b"\x1b[?2004l"
DATE_LINE = re.compile(rb"; Made at \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\r\n")


class EditorSignals(Machine):
    def test_every_fatal_signal_restores_the_terminal(self):
        for sig in FATAL_SIGNALS:
            with self.subTest(signal.Signals(sig).name):
                before = self.snapshot(self.mac)
                session = Terminal(self.vusk, ["abcd"], env=self.env(), cwd=self.work)
                session.wait_output(b"Vusk Utility    version 2.7", 10)
                session.wait_output(b"\x1b[?25l", 10)  # The editor hid the cursor...
                session.pump(0.3)                     # ... and waits for a key.
                self.assertIn(PASTE_ON, session.raw)
                session.signal(sig)
                status = session.wait_exit(10)
                self.assertEqual(status, -sig)  # The caller sees the signal itself.
                self.assertEqual(session.modes(), session.initial_modes)
                self.assertGreater(session.raw.rfind(b"\x1b[?25h"), session.raw.rfind(b"\x1b[?25l"))
                self.assertGreater(session.raw.rfind(PASTE_OFF), session.raw.rfind(PASTE_ON))
                self.assertEqual(self.snapshot(self.mac), before)
                session.close()


class CommandLineSignals(Machine):
    @linux_only
    def test_ctrl_c_interrupts_a_command_line_run(self):
        # Slow writes keep the run busy; the terminal stays cooked, so the
        # terminal's own Ctrl-C sends SIGINT.
        env = self.env(LD_PRELOAD=self.shim, VUSK_FAULT_SLOW_US=1000000)
        session = Terminal(self.vusk, ["-C", "abcd"], env=env, cwd=self.work)
        self.addCleanup(session.close)
        session.wait_output(b"Wait", 10)
        self.assertEqual(session.modes(), session.initial_modes)
        started = time.monotonic()
        session.send(b"\x03")
        self.assertEqual(session.wait_exit(5), -signal.SIGINT)
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertEqual(self.mac_entries(), ["abcd.mac"])

    @linux_only
    def test_ctrl_c_interrupts_an_import(self):
        # Slow reads keep the import of a log of several blocks busy, both
        # of its threads (each reads its own blocks) inside read calls.
        log = os.path.join(self.work, "today.log")
        self.put(log, board_log(440000))
        env = self.env(LD_PRELOAD=self.shim, VUSK_FAULT_SLOW_READ_US=200000)
        session = Terminal(self.vusk, ["-C", "-L" + log, "abcd"], env=env, cwd=self.work)
        self.addCleanup(session.close)
        session.wait_output(b'today.log" ... Wait', 20)
        time.sleep(0.5)  # Into the blocks after the first.
        started = time.monotonic()
        session.send(b"\x03")
        self.assertEqual(session.wait_exit(5), -signal.SIGINT)
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertEqual(session.modes(), session.initial_modes)
        self.assertEqual(self.mac_entries(), ["abcd.mac"])

    @linux_only
    def test_no_core_file_and_no_core_limit(self):
        import resource

        def allow_cores():
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        env = self.env(LD_PRELOAD=self.shim, VUSK_FAULT_SLOW_US=1000000)
        process = subprocess.Popen([self.vusk, "-C", "abcd"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, cwd=self.work, env=env, preexec_fn=allow_cores)
        time.sleep(0.3)
        with open("/proc/%d/limits" % process.pid) as limits:
            core_line = [line for line in limits if line.startswith("Max core file size")][0]
        process.send_signal(signal.SIGABRT)
        self.assertEqual(process.wait(10), -signal.SIGABRT)
        self.assertEqual(core_line.split()[4:6], ["0", "0"], core_line)
        self.assertEqual([n for n in os.listdir(self.work) if n.startswith("core")], [])


class SaveSignals(Machine):
    ROUNDS = 40

    def normalized(self, data):
        return DATE_LINE.sub(b"; Made at <date>\r\n", data)

    @linux_only
    def test_signal_at_random_moments_of_a_save(self):
        # The old files: a settings file with a line of its own that no
        # save writes, and a binary macro that no run writes.
        old_settings = self.bytes_of(self.settings_path) + b"; a note kept by hand\r\n"
        self.put(self.settings_path, old_settings, 0o600)
        old_binary = b"old binary macro"
        # The new files, from a run that is left alone.
        result = self.run_vusk("-C", "abcd")
        self.assertEqual(result.returncode, 0)
        new_settings = self.normalized(self.bytes_of(self.settings_path))
        new_binary = self.bytes_of(os.path.join(self.mac, "abcd.MBC"))
        # Where the file system has no unnamed files the temporaries have
        # names, and an ending must remove them.
        for temporaries in ("unnamed", "named"):
            with self.subTest(temporaries=temporaries):
                self.rounds(old_settings, old_binary, new_settings, new_binary,
                            {"VUSK_FAULT_NO_TMPFILE": "1"} if temporaries == "named" else {})

    def rounds(self, old_settings, old_binary, new_settings, new_binary, fault):
        rng = random.Random(20260)
        outcomes = {"old": 0, "new": 0}
        for round_number in range(self.ROUNDS):
            self.put(self.settings_path, old_settings, 0o600)
            self.put(os.path.join(self.mac, "abcd.MBC"), old_binary, 0o600)
            sig = ENDING_SIGNALS[round_number % 3]
            env = self.env(LD_PRELOAD=self.shim,
                           VUSK_FAULT_SLOW_US=rng.randrange(0, 30000), **fault)
            process = subprocess.Popen([self.vusk, "-C", "abcd"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=self.work, env=env)
            time.sleep(rng.uniform(0, 0.06))
            process.send_signal(sig)
            status = process.wait(10)
            # A signal before the handlers are set ends it the default way.
            self.assertIn(status, (0, 128 + sig, -sig), "round %d" % round_number)
            settings = self.bytes_of(self.settings_path)
            binary = self.bytes_of(os.path.join(self.mac, "abcd.MBC"))
            self.assertIn(settings == old_settings or self.normalized(settings) == new_settings, (True,),
                          "round %d: torn settings file %r" % (round_number, settings[-80:]))
            self.assertIn(binary, (old_binary, new_binary), "round %d: torn binary macro" % round_number)
            # The binary macro is written after the settings file.
            if binary == new_binary:
                self.assertNotEqual(settings, old_settings, "round %d" % round_number)
            outcomes["old" if settings == old_settings else "new"] += 1
            self.assertEqual(self.mac_entries(), ["abcd.MBC", "abcd.mac"],
                             "round %d: a temporary file was left" % round_number)
        self.assertNotEqual(self.normalized(old_settings), new_settings)
        # The rounds hit both sides of the saves.
        self.assertGreater(outcomes["old"], 0, outcomes)
        self.assertGreater(outcomes["new"], 0, outcomes)


if __name__ == "__main__":
    run_tests(2)
