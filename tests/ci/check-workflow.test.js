// The hosted CI workflow passes the checks of check-workflow.js, and each
// kind of bad workflow is rejected for its own reason.
//
//   node --test tests/ci/check-workflow.test.js    (TOLVANE_NPM_DIR: the linter's npm prefix)
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { checkWorkflow, loadTools, readPresets } = require('./check-workflow.js');

const root = path.resolve(__dirname, '..', '..');
const depsDir = process.env.TOLVANE_NPM_DIR || path.join(root, '.deps', 'npm');
const tools = loadTools(depsDir);
const check = (file) => checkWorkflow(root, path.join(root, file), tools);

test('the hosted CI workflow passes actionlint and agrees with the presets, scripts and docs', async () => {
    assert.deepStrictEqual(await check('.github/workflows/ci.yml'), []);
});

// Each bad workflow, the problem it must be rejected with, and why.
const badWorkflows = [
    ['lint-undefined-matrix.yml', /property "os" is not defined .*\[expression\]/, 'actionlint: a matrix value that is not defined'],
    ['unknown-step-key.yml', /unexpected key "runs" for "step" section/, 'actionlint: a misspelt key, so the step runs nothing'],
    ['no-such-configure-preset.yml', /has no configure preset 'msvcc'/, 'a configure preset CMakePresets.json does not define'],
    ['hidden-configure-preset.yml', /configure preset 'base' is hidden/, 'a hidden preset, which cmake refuses'],
    ['no-such-build-preset.yml', /has no build preset 'msvc-debug'/, 'a build preset, written --preset=NAME, that is not defined'],
    ['configure-only-preset-as-test.yml', /has no test preset 'bench'/, 'a configure preset used as a test preset'],
    ['no-such-workflow-preset.yml', /has no workflow preset 'bench'/, 'a workflow preset that is not defined (bench has configure and build presets only)'],
    ['no-such-script.yml', /runs scripts\/check, which the repository does not have/, 'a script the repository does not have'],
    ['no-such-script-for-bash.yml', /runs tests\/ci\/nothing, which the repository does not have/, 'a script given to bash that is missing'],
    ['command-not-in-readme.yml', /'cmake --preset msvc -DTOLVANE_FETCH_RAYLIB=OFF': not a command of any code block of README.md or docs\/\*\.md/,
        'a command the docs do not give: CI and docs would drift apart'],
    ['one-line-of-block-not-in-readme.yml', /'cmake --build --preset msvc --verbose': not a command of any code block of README.md or docs\/\*\.md/,
        'one line of a multi-line run that the docs do not give'],
    ['no-such-cmake-script.yml', /runs tests\/windows-exe\/fetch-mesa-x\.cmake, which the repository does not have/, 'a script given to cmake -P that is missing'],
    ['unknown-runner-label.yml', /label "macos-27" is unknown.*\[runner-label\]/,
        'a runner label that neither actionlint nor .github/actionlint.yaml knows (macos-26 alone is declared there)'],
    ['upload-on-failure.yml', /step 3 \(actions\/upload-artifact@v6\): uploads only when 'failure\(\)' holds/,
        'logs uploaded on failure() only: a run that times out or is cancelled leaves nothing'],
    ['upload-without-if.yml', /step 3 \(actions\/upload-artifact@v6\): uploads only when every step before it passed/,
        'logs uploaded with no if: skipped as soon as a step fails'],
    ['step-without-limit-before-upload.yml', /step 2 \(scripts\/test\) has no timeout-minutes/,
        'a step before the upload with no limit of its own: hung, it runs into the job limit, which ends the upload too'],
    ['upload-past-job-limit.yml', /add up to 80 minutes, more than the job's timeout-minutes of 60/,
        'step limits that add up past the job limit: the job ends before the upload'],
];

test('bad workflows are rejected, each for its own reason', async (t) => {
    for (const [file, reason, why] of badWorkflows) {
        await t.test(`${file}: ${why}`, async () => {
            const problems = await check(path.join('tests', 'ci', 'bad', file));
            assert.ok(problems.some((problem) => reason.test(problem)),
                `expected a problem matching ${reason}, got:\n${problems.join('\n') || '(none)'}`);
        });
    }
});

// A presets tree split over files as the repository's is: its
// CMakePresets.json defines nothing itself and includes presets/host.json and
// presets/other.json, which both include common.json, by a path relative to
// themselves (presets/common.json).
const included = path.join(__dirname, 'bad', 'included-presets');

test('presets defined only in included files are found, and a missing one is still reported', async () => {
    assert.deepStrictEqual(await checkWorkflow(included, path.join(included, 'workflow.yml'), tools), [
        "workflow.yml: job build: 'cmake --preset not-anywhere': CMakePresets.json (with the files it includes) has no configure preset 'not-anywhere'",
        "workflow.yml: job build: 'cmake --preset mixin': the configure preset 'mixin' is hidden and cannot be used (presets/common.json)",
    ]);
});

test('a file included from two places is read once', () => {
    const { presets, problems } = readPresets(path.join(included, 'CMakePresets.json'));
    assert.deepStrictEqual(problems, []);
    assert.deepStrictEqual(presets.configurePresets.map((preset) => `${preset.file}: ${preset.name}`), [
        'presets/host.json: from-include',
        'presets/common.json: mixin',
        'presets/common.json: from-nested-include',
        'presets/other.json: from-other',
    ]);
    assert.deepStrictEqual(presets.buildPresets.map((preset) => preset.name), ['from-other']);
});

test('an include that names no file is reported', () => {
    const { presets, problems } = readPresets(path.join(included, 'presets', 'missing-include.json'));
    assert.deepStrictEqual(problems, ['missing-include.json: includes nowhere.json, which is not there']);
    assert.deepStrictEqual(presets.configurePresets.map((preset) => preset.name), ['mixin', 'from-nested-include']);
});

test('without the linter installed it says to run scripts/bootstrap', () => {
    const script = path.join(__dirname, 'check-workflow.js');
    let failure;
    try {
        execFileSync(process.execPath, [script, '--deps', path.join(__dirname, 'bad'), root, '.github/workflows/ci.yml'],
            { stdio: 'pipe' });
    } catch (error) {
        failure = error;
    }
    assert.ok(failure, 'the check passed without a linter');
    assert.strictEqual(failure.status, 1);
    assert.match(failure.stderr.toString(), /actionlint or yaml is not installed in .*: run scripts\/bootstrap tests/);
});
