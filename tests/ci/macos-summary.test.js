// The macOS job's summary (.github/macos-summary.cmake) names the branch the
// start check really took, from the lines the real start check
// (tests/support/start-check.cmake) writes for small programs that end each
// way, and quotes the program's reason when there was no window.
//
//   node --test tests/ci/macos-summary.test.js    (TOLVANE_CMAKE: the cmake to run)
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const cmake = process.env.TOLVANE_CMAKE || 'cmake';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-macos-summary-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

const pixelFormat = 'WARNING: GLFW: Error: 65543 Description: NSGL: Failed to find a suitable pixel format';
// Each case: its name, the program's shell body (null: no start check ran),
// and what the summary must say.
const cases = [
    ['window', 'echo "INFO: DISPLAY: Device initialized successfully"; echo "INFO: TIMER: Target time per frame: 16.667 milliseconds"; exec sleep 30',
        [/the \*\*window\*\* branch/, /start-check: branch: window/]],
    ['fatal', `echo "INFO: Initializing raylib"; echo "${pixelFormat}"; echo "FATAL: Failed to initialize Graphic Device"; exit 1`,
        [/the \*\*fatal\*\* branch/, /No window was shown/, /start-check: branch: fatal/,
            new RegExp(`start-check: the program said: ${pixelFormat}`)]],
    ['quits', 'echo "INFO: Initializing raylib"; exit 0', [/The start check \*\*failed\*\*/, /start-check: FAILED: it ended by itself with status '0'/]],
    ['no-log', null, [/\*\*did not run\*\*/, /\(nothing\)/]],
];

// The log as CTest keeps it: the start check's whole output, among other lines.
function startCheckLog(name, body) {
    const log = path.join(work, `${name}.log`);
    if (body === null) return log;
    const program = path.join(work, name);
    fs.writeFileSync(program, `#!/usr/bin/env bash\n${body}\n`, { mode: 0o755 });
    const run = spawnSync(cmake, ['-DEXPECT=fatal-or-window', '-DSECONDS=1', '-P',
        path.join(root, 'tests', 'support', 'start-check.cmake'), '--', program], { encoding: 'utf8' });
    fs.writeFileSync(log, `1/1 Testing: macos.start\nOutput:\n${run.stdout}${run.stderr}\n<end of output>\n`);
    return log;
}

test('the summary names the branch the start check took, and quotes it', async (t) => {
    for (const [name, body, says] of cases) {
        await t.test(name, () => {
            const summary = path.join(work, `${name}.md`);
            const run = spawnSync(cmake, [`-DLOG=${startCheckLog(name, body)}`, '-P', path.join(root, '.github', 'macos-summary.cmake')],
                { encoding: 'utf8', env: { ...process.env, GITHUB_STEP_SUMMARY: summary } });
            assert.strictEqual(run.status, 0, run.stderr);
            const text = fs.readFileSync(summary, 'utf8');
            assert.match(text, /## macOS: what this job proves/);
            for (const phrase of says) assert.match(text, phrase);
            for (const other of ['window', 'fatal'].filter((branch) => branch !== name)) {
                assert.doesNotMatch(text, new RegExp(`\\*\\*${other}\\*\\* branch`));
            }
        });
    }
});
