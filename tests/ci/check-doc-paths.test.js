// Every repository path the docs name exists, and the check reports each
// kind of dead path while passing the live ones and what is not a path of
// the repository.
//
//   node --test tests/ci/check-doc-paths.test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { checkDocPaths } = require('./check-doc-paths.js');

const root = path.resolve(__dirname, '..', '..');

test('every path README.md and docs/*.md name exists', () => {
    assert.deepStrictEqual(checkDocPaths(root), []);
});

// Each dead path of tests/ci/bad/dead-paths.md, and why it must be reported.
const deadPaths = [
    ['tests/releases/releases.cmake', 'a file that never existed beside a real one'],
    ['docs/run-causes.md', 'a doc that was moved'],
    ['scripts/nothing', 'a script that is not there'],
    ['tests/nothing/', 'a folder that is not there'],
    ['src/main.cpp/', 'a file named as a folder'],
    ['scripts/bootstrapp', 'the first word of a command, misspelt'],
    ['docs/*.txt', 'a glob that matches nothing'],
    ['tests/nothing/<case>', 'a placeholder below a folder that is not there'],
    ['tools/drive/win32/verbs.cpp', 'a file a table row names below its folder, which that folder does not have'],
];

test('each kind of dead path is reported, and nothing else', async (t) => {
    const fixture = path.join(__dirname, 'bad', 'dead-paths.md');
    const problems = checkDocPaths(root, [fixture]);
    const reported = problems.map((problem) => problem.match(/`([^`]+)` names a path the repository does not have$/)[1]);
    for (const [word, why] of deadPaths) {
        await t.test(`${word}: ${why}`, () => {
            assert.ok(reported.includes(word), `not reported; the check said:\n${problems.join('\n') || '(nothing)'}`);
        });
    }
    await t.test('live paths, build output, paths outside the repository and fenced commands are not reported', () => {
        assert.deepStrictEqual(reported.filter((word) => !deadPaths.some(([dead]) => dead === word)), []);
    });
});
