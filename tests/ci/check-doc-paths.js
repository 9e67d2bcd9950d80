// Checks that every repository path the docs name in backticks exists, so a
// file that was moved or renamed leaves no dead reference behind.
//
//   node tests/ci/check-doc-paths.js ROOT [FILE...]
//
// FILEs (default: README.md and docs/*.md of ROOT) are Markdown; each word of
// an inline code span that begins with one of ROOT's own top-level folders
// (`tests/...`, `scripts/...`) is a path from ROOT. What the build makes
// (build/, .deps/) is not there before a build, and fenced code blocks hold
// commands, which the workflow check reads. In a table row whose first cell
// names a path (`tools/drive/win32/`), the file names of the other cells
// (`desktop.cpp`, `xclient.*`, `core/verbs.h`) are paths from that folder
// (the path's own folder, when it names a file). A `*` in a segment must
// match at least one entry; a segment with a placeholder (`<preset>`, `...`)
// ends the check there. Prints one line per dead path; exits 1 when there is
// any.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { docFiles } = require('./check-workflow.js');

const generated = new Set(['build', '.deps', '.git']);

// ROOT's top-level folders, the first segment a checked path starts with.
function topFolders(root) {
    return new Set(fs.readdirSync(root, { withFileTypes: true })
        .filter((entry) => entry.isDirectory() && !generated.has(entry.name) && !entry.name.startsWith('build'))
        .map((entry) => entry.name));
}

// The words of a line's inline code spans.
const spanWords = (text) => [...text.matchAll(/`([^`]+)`/g)].flatMap((match) => match[1].split(/\s+/))
    .filter((word) => word !== '');

// A file name as a table row gives it below its first cell's folder.
const isFileName = (word) => /^[\w*-]+(\/[\w*-]+)*\.[\w*]+$/.test(word);

// The words of the inline code spans of a Markdown text, with their line
// numbers and, in a table row, the first cell's words; fenced blocks are
// left out.
function codeSpanWords(markdown) {
    const found = [];
    let inBlock = false;
    markdown.split(/\r?\n/).forEach((line, index) => {
        if (/^\s*```/.test(line)) {
            inBlock = !inBlock;
            return;
        }
        if (inBlock) return;
        const cells = /^\s*\|/.test(line) ? line.split('|').slice(1) : [];
        const rowHead = cells.length > 1 ? spanWords(cells[0]) : [];
        for (const [cell, text] of (cells.length > 1 ? cells : [line]).entries()) {
            for (const word of spanWords(text)) found.push({ word, line: index + 1, rowHead: cell > 0 ? rowHead : [] });
        }
    });
    return found;
}

const isPlaceholder = (segment) => /[<>]|\.\.\.|%/.test(segment);

// Whether a path from root exists, with * matching within a segment.
function exists(root, word) {
    let current = [root];
    for (const segment of word.split('/')) {
        if (segment === '') continue;
        if (isPlaceholder(segment)) return true;
        if (segment.includes('*')) {
            const pattern = new RegExp(`^${segment.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
            current = current.flatMap((dir) => (fs.existsSync(dir) && fs.statSync(dir).isDirectory()
                ? fs.readdirSync(dir).filter((name) => pattern.test(name)).map((name) => path.join(dir, name))
                : []));
        } else {
            current = current.map((dir) => path.join(dir, segment)).filter((candidate) => fs.existsSync(candidate));
        }
        if (current.length === 0) return false;
    }
    return !word.endsWith('/') || current.some((candidate) => fs.statSync(candidate).isDirectory());
}

function checkDocPaths(root, files = docFiles(root)) {
    const folders = topFolders(root);
    const problems = [];
    for (const file of files) {
        const text = fs.readFileSync(path.resolve(root, file), 'utf8');
        for (const { word, line, rowHead } of codeSpanWords(text)) {
            const first = word.split('/')[0];
            if (word.includes('/') && folders.has(first)) {
                if (!exists(root, word)) {
                    problems.push(`${file}:${line}: \`${word}\` names a path the repository does not have`);
                }
                continue;
            }
            const head = rowHead.find((headWord) => folders.has(headWord.split('/')[0]));
            if (!head || !isFileName(word)) continue;
            const folder = head.endsWith('/') ? head : path.posix.dirname(head);
            const joined = path.posix.join(folder, word);
            if (!exists(root, joined)) {
                problems.push(`${file}:${line}: \`${joined}\` names a path the repository does not have`);
            }
        }
    }
    return problems;
}

module.exports = { checkDocPaths };

if (require.main === module) {
    const [root, ...files] = process.argv.slice(2);
    if (!root) {
        console.error('usage: node tests/ci/check-doc-paths.js ROOT [FILE...]');
        process.exit(2);
    }
    const problems = checkDocPaths(path.resolve(root), files.length > 0 ? files.map((file) => path.resolve(file)) : undefined);
    for (const problem of problems) console.log(problem);
    console.log(problems.length === 0 ? 'every path the docs name exists' : `check-doc-paths: ${problems.length} dead path(s)`);
    process.exit(problems.length === 0 ? 0 : 1);
}
