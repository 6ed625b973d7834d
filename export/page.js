// Steps through the walk-through the exporter wrote into this page, as the program steps it.
//
// The page's text (#reading) holds every procedure of every file with its steps, for a reader
// without this script; the data block holds what stepping needs besides: for each procedure its
// steps (position, caption, where each stands in the files, and the notes when the exporter was
// asked for them), and for each pane the lines lit and
// the heading at each step, and the procedure's lines past those the page's text holds. All of it
// was worked out by the program's own pane model; this script only shows it, with textContent
// alone, so no text of the page can become markup.
//
// The data, as the exporter writes it:
//   {title, kinds: [the class of each syntax colour], files: [the files' names],
//    procedures: [{name, anchor, steps: [{region, position, caption, where,
//                                          notes: [{file, text}] (with --notes only)}],
//                  panes: [{note, entered, count, linesInText,
//                           lines: [[number, text, [start, length, kind, ...]], ...],
//                             (a row standing for lines left out: [number, "⋯ 20 lines", [],
//                             "20 lines left out"])
//                           highlights: [[begin, end, begin, end, ...] a step],
//                           headings: [a heading a step]}]}]}
// Shown line i of pane F of procedure P is row i of the page's element #text-P-F while i is below
// linesInText, else lines[i - linesInText]; highlights are ranges of those indices, end excluded.
// Nothing here needs every line of a procedure drawn: the rows drawn are looked up by index.
//
// From outside (a later script of the page's own, such as one that follows a presenter) the page
// answers to window.walkThrough: show(procedure, step) goes there, replaceData(data) takes a new
// walk-through in the same shape (every line in `lines`, linesInText 0) without a reload, and
// where() says where the walk stands. Every change fires a 'walkthroughchange' event on the
// document, whose detail is where() with `cause`: 'viewer' when the reader did it (a button, a
// key, a swipe, the menu, a link, the browser's Back; a run the reader started), 'outside' when
// a call from outside did.
'use strict';
(() => {
  // Hidden at once, before the page's text is drawn: the script shows the stepped view instead.
  document.documentElement.classList.add('stepping');

  const periodMilliseconds = 400;
  const runningText = 'running, 0.4 s a step';
  // During a run the live region speaks at most this often, and once more when the run stops.
  const announcementGapMilliseconds = 2000;
  // A swipe: this far sideways, at least twice as far as up or down, within this time.
  const swipeDistance = 60;
  const swipeMilliseconds = 1000;
  // Printing: the lines of 10 pt code a page holds (A4 or Letter, 12 mm margins, a little
  // spare), how many characters one holds across, and the lines shown around a lit region.
  const printedLinesPerPage = 56;
  const printedColumns = 90;
  const printedContext = 2;
  // A procedure of more shown lines than this in a pane has only the rows near the view drawn,
  // this many on either side of it.
  const rowsDrawnWhole = 2000;
  const rowsAroundTheView = 100;

  let data = null;
  // The procedure shown (its index in data.procedures, and itself), or -1 and null; the step
  // shown (1 to its count, 0 when it has none); the run's timer and the next step it shows.
  let currentIndex = -1;
  let current = null;
  let step = 0;
  let timer = null;
  let nextRunStep = 0;
  // The panes on screen, one per file of the procedure shown.
  let views = [];
  // The live region's pace: when it last spoke, and the words it is to say once the gap is over.
  let lastSpoken = -Infinity;
  let announcementTimer = null;

  let menu, stepped, positionElement, captionElement, notesElement, noticeElement, announcer;
  let runButton;
  let printElement, keyList, bar;

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) {
      made.className = className;
    }
    if (text !== undefined) {
      made.textContent = text;
    }
    return made;
  }

  function stepCount() {
    return current === null ? 0 : current.steps.length;
  }

  function countText(count, one, many) {
    return count.toLocaleString('en-US') + ' ' + (count === 1 ? one : many);
  }

  // --- Lines: the page's own rows, and the rest from the data ---------------------------------

  // One line from the data: its number and its text in runs of one syntax colour each, the same
  // row the exporter writes into the page's text. A row standing for lines left out (the data
  // gives it a description) shows "⋯ 20 lines" and tells a screen reader "20 lines left out".
  function lineElement(line) {
    const [number, text, spans, leftOut] = line;
    if (leftOut !== undefined) {
      const row = element('div', 'line gap');
      const shown = element('span', 'text', text);
      shown.setAttribute('aria-hidden', 'true');
      row.append(element('span', 'visually-hidden', leftOut), element('span', 'line-number', ''),
                 shown);
      return row;
    }
    const row = element('div', 'line');
    row.appendChild(element('span', 'line-number', String(number)));
    const code = element('span', 'text');
    let at = 0;
    for (let index = 0; index + 2 < spans.length; index += 3) {
      const start = Math.max(at, spans[index]);
      const end = spans[index] + spans[index + 1];
      if (start > at) {
        code.appendChild(document.createTextNode(text.slice(at, start)));
      }
      if (end > start) {
        code.appendChild(element('span', data.kinds[spans[index + 2]] || '', text.slice(start, end)));
        at = end;
      }
    }
    if (at < text.length) {
      code.appendChild(document.createTextNode(text.slice(at)));
    }
    row.appendChild(code);
    return row;
  }

  // "⋯ 20 lines": lines left out, in one dim row.
  function gapRow(count) {
    const row = element('div', 'line gap');
    row.append(element('span', 'line-number', ''),
               element('span', 'text', '\u22ef ' + countText(count, 'line', 'lines')));
    return row;
  }

  // The shown lines of pane `paneIndex` of procedure `procedureIndex`, each made when asked for.
  function linesOf(procedureIndex, paneIndex) {
    const pane = data.procedures[procedureIndex].panes[paneIndex];
    const inText = pane.linesInText || 0;
    const text = inText > 0
      ? document.getElementById('text-' + procedureIndex + '-' + paneIndex)
      : null;
    return {
      count: inText + pane.lines.length,
      // Row `index`, made anew: a copy of the page's row, or made from the data.
      row(index) {
        return index < inText
          ? text.children[index].cloneNode(true)
          : lineElement(pane.lines[index - inText]);
      },
      // The length of line `index`'s text, in characters.
      length(index) {
        return index < inText
          ? text.children[index].lastChild.textContent.length
          : pane.lines[index - inText][1].length;
      },
    };
  }

  // A lit line is marked for the eye (the bar), for high contrast (the system's colours, from the
  // style) and for a screen reader (the current step, and words it reads first).
  function markLit(row, stepNumber) {
    row.classList.add('current');
    row.setAttribute('aria-current', 'step');
    row.prepend(element('span', 'visually-hidden lit-marker', 'lit, step ' + stepNumber + ': '));
  }

  function unmarkLit(row) {
    row.classList.remove('current');
    row.removeAttribute('aria-current');
    if (row.firstChild && row.firstChild.classList.contains('lit-marker')) {
      row.firstChild.remove();
    }
  }

  // --- The panes --------------------------------------------------------------------------

  // A pane of the procedure shown: its file's name, its heading and its code (or the note that
  // the file lacks the procedure). `rows` holds the rows drawn, by index; `lit` the ranges lit.
  function paneView(procedureIndex, paneIndex) {
    const pane = data.procedures[procedureIndex].panes[paneIndex];
    const section = element('section', 'pane');
    const title = element('h2', '', data.files[paneIndex]);
    title.id = 'pane-title-' + paneIndex;
    const heading = element('p', 'heading', pane.entered);
    const code = element('div', 'code');
    code.tabIndex = 0;
    code.setAttribute('role', 'region');
    code.setAttribute('aria-labelledby', title.id);
    const view = {section, heading, code, lines: linesOf(procedureIndex, paneIndex),
                  rows: new Map(), lit: [], litStep: 0, before: null, after: null,
                  height: 0, drawn: {begin: 0, end: 0, height: 0}};
    if (pane.note) {
      code.appendChild(element('p', 'note', pane.note));
    } else if (view.lines.count <= rowsDrawnWhole) {
      drawRows(view, 0, view.lines.count);
    } else {
      drawNearTheView(view);
    }
    section.append(title, heading, code);
    return view;
  }

  // Whether shown line `index` is in `ranges` (ascending pairs of begin and end): a binary
  // search, so a region of half a million ranges costs a step no more than one of a few.
  function isLit(ranges, index) {
    let low = 0;
    let high = ranges.length / 2;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (ranges[2 * middle + 1] <= index) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low < ranges.length / 2 && ranges[2 * low] <= index;
  }

  // Row `index` made, and marked when it is lit.
  function madeRow(view, index) {
    const row = view.lines.row(index);
    if (view.litStep > 0 && isLit(view.lit, index)) {
      markLit(row, view.litStep);
    }
    view.rows.set(index, row);
    return row;
  }

  // Draws rows [begin, end) at the end of the pane's code, lit ones marked.
  function drawRows(view, begin, end) {
    const fragment = document.createDocumentFragment();
    for (let index = begin; index < end; index += 1) {
      fragment.appendChild(madeRow(view, index));
    }
    view.code.appendChild(fragment);
  }

  // A long procedure's pane holds the rows in view and rowsAroundTheView on either side, between
  // two spacers as high as the rows they stand for, and draws others as it scrolls: it opens
  // like a short one, and a Step draws what comes into view.
  function drawNearTheView(view) {
    view.before = element('div', 'rows-not-drawn');
    view.after = element('div', 'rows-not-drawn');
    view.before.setAttribute('aria-hidden', 'true');
    view.after.setAttribute('aria-hidden', 'true');
    // As wide as the longest line, so the pane scrolls sideways as far whatever rows are drawn.
    let widest = 0;
    for (let index = 0; index < view.lines.count; index += 1) {
      widest = Math.max(widest, view.lines.length(index));
    }
    const gutter = String(view.lines.count).length + 3;
    view.before.style.width = (widest + gutter) + 'ch';
    view.code.append(view.before, view.after);
    view.code.addEventListener('scroll', () => redrawNearTheView(view), {passive: true});
    redrawNearTheView(view);
  }

  function redrawNearTheView(view) {
    const count = view.lines.count;
    if (view.height === 0) {
      // Measured on a row drawn once the pane is laid out; until then a guess, corrected at the
      // next draw.
      const drawnRow = view.rows.values().next().value;
      view.height = drawnRow ? drawnRow.getBoundingClientRect().height : 0;
    }
    const height = view.height || 18;
    const inView = Math.ceil((view.code.clientHeight || 600) / height);
    const first = Math.floor(view.code.scrollTop / height);
    const begin = Math.max(0, first - rowsAroundTheView);
    const end = Math.min(count, first + inView + rowsAroundTheView);
    const drawn = view.drawn;
    if (begin === drawn.begin && end === drawn.end && height === drawn.height) {
      return;
    }
    // Rows that went out of reach go; those that came into it are made, in order.
    for (const [index, row] of view.rows) {
      if (index < begin || index >= end) {
        row.remove();
        view.rows.delete(index);
      }
    }
    const above = document.createDocumentFragment();
    for (let index = begin; index < Math.min(end, drawn.begin); index += 1) {
      above.appendChild(madeRow(view, index));
    }
    view.before.after(above);
    const below = document.createDocumentFragment();
    for (let index = Math.max(begin, drawn.end); index < end; index += 1) {
      below.appendChild(madeRow(view, index));
    }
    view.after.before(below);
    view.drawn = {begin, end, height};
    view.before.style.height = (begin * height) + 'px';
    view.after.style.height = ((count - end) * height) + 'px';
  }

  function setLit(view, ranges, stepNumber) {
    view.lit = ranges;
    view.litStep = stepNumber;
    // Only the rows drawn are looked at, lit or not: however many lines a region holds.
    for (const [index, row] of view.rows) {
      unmarkLit(row);
      if (stepNumber > 0 && isLit(ranges, index)) {
        markLit(row, stepNumber);
      }
    }
  }

  // The height of a row: every row is one line high (no row wraps in a pane).
  function rowHeight(view) {
    if (view.height > 0) {
      return view.height;
    }
    const drawn = view.code.querySelector('.line');
    return drawn ? drawn.getBoundingClientRect().height : 0;
  }

  // Scrolls a pane so the lit lines are in view: centred when they fit, else the first at the
  // top. Worked out from the rows' indices, so the rows between need not be drawn.
  function scrollToLit(view) {
    if (view.lit.length === 0) {
      return;
    }
    const height = rowHeight(view);
    const top = view.lit[0] * height;
    const bottom = view.lit[view.lit.length - 1] * height;
    const room = view.code.clientHeight;
    view.code.scrollTop = bottom - top <= room ? top - (room - (bottom - top)) / 2 : top;
  }

  // The panes with nothing entered, when no file annotates a procedure.
  function showFilesOnly() {
    views = [];
    stepped.className = 'files-' + data.files.length;
    stepped.replaceChildren(
      ...data.files.map((name) => {
        const section = element('section', 'pane');
        section.append(element('h2', '', name),
                       element('p', 'note', 'The file annotates no procedure.'));
        return section;
      }));
  }

  // --- Where the walk stands: the position, the caption, the live region -------------------

  function positionText() {
    if (current === null) {
      return 'no procedures';
    }
    const position =
      step > 0 ? current.steps[step - 1].position : 'no regions to step through';
    return timer === null ? position : position + ' \u2014 ' + runningText;
  }

  // A step's notes: none unless the page was exported with them.
  function notesOf(shown) {
    return shown && shown.notes ? shown.notes : [];
  }

  // "Partition, step 3 of 5: quicksort.c line 38; quicksort.py line 28. Does a[j] belong left
  // of the pivot?", and with notes " Notes: quicksort.py: Equal elements go left too."
  function announcementText() {
    if (current === null) {
      return positionText();
    }
    const shown = step > 0 ? current.steps[step - 1] : null;
    const where = shown && shown.where !== '' ? ': ' + shown.where : '';
    const caption = shown && shown.caption !== '' ? ' ' + shown.caption : '';
    const notes = notesOf(shown).map((note) => ' ' + note.file + ': ' + note.text).join('');
    return current.name + ', ' + positionText() + where + '.' + caption +
      (notes === '' ? '' : ' Notes:' + notes);
  }

  // The step's notes as a block: each after its file's name.
  function notesBlock(notes, block) {
    block.replaceChildren(element('p', 'notes-title', 'Notes'), ...notes.map((note) => {
      const line = element('p');
      line.append(element('span', 'note-file', note.file + ':'), ' ' + note.text);
      return line;
    }));
    return block;
  }

  function speak(text) {
    if (announcementTimer !== null) {
      clearTimeout(announcementTimer);
      announcementTimer = null;
    }
    lastSpoken = performance.now();
    if (announcer.textContent !== text) {
      announcer.textContent = text;
    }
  }

  // Tells a screen reader where the walk stands: at once, but during a run at most every
  // announcementGapMilliseconds, the latest step then.
  function announce() {
    if (timer === null) {
      speak(announcementText());
      return;
    }
    if (announcementTimer !== null) {
      return;
    }
    const wait = Math.max(0, lastSpoken + announcementGapMilliseconds - performance.now());
    announcementTimer = setTimeout(() => {
      announcementTimer = null;
      speak(announcementText());
    }, wait);
  }

  function showNotice(text) {
    noticeElement.textContent = text;
    noticeElement.hidden = text === '';
    if (text !== '') {
      speak(text);
    }
  }

  function where() {
    return {
      procedure: current === null ? null : current.name,
      anchor: current === null ? null : current.anchor,
      step,
      steps: stepCount(),
      running: timer !== null,
    };
  }

  // Shows step `k` of the current procedure in every pane (0: the procedure without a step).
  function showStep(k) {
    step = k;
    const shown = k > 0 ? current.steps[k - 1] : null;
    current.panes.forEach((pane, index) => {
      const view = views[index];
      setLit(view, shown ? pane.highlights[k - 1] : [], k);
      view.heading.textContent = shown ? pane.headings[k - 1] : pane.entered;
      // A pane that draws rows near the view measures them first, so it scrolls by their height.
      if (view.before !== null) {
        redrawNearTheView(view);
      }
      scrollToLit(view);
      if (view.before !== null) {
        redrawNearTheView(view);
      }
    });
    const caption = shown ? shown.caption : '';
    captionElement.textContent = caption;
    captionElement.hidden = caption === '';
    const notes = notesOf(shown);
    notesBlock(notes, notesElement);
    notesElement.hidden = notes.length === 0;
  }

  // Puts procedure `index` in every pane, from its first line, and shows step `k`: by default
  // its first, as a pick does.
  function enterProcedure(index, k) {
    currentIndex = index;
    current = data.procedures[index];
    menu.selectedIndex = index;
    views = current.panes.map((pane, paneIndex) => paneView(index, paneIndex));
    stepped.className = 'files-' + views.length;
    stepped.replaceChildren(...views.map((view) => view.section));
    showStep(k === undefined ? Math.min(1, stepCount()) : k);
  }

  // Ends every change of the walk: the position, the live region, the address ('push' adds a
  // history entry, 'replace' rewrites the current one, 'keep' leaves it) and the event.
  function settle(cause, addressChange) {
    positionElement.textContent = positionText();
    if (cause !== 'run') {
      showNotice('');
    }
    announce();
    writeFragment(addressChange);
    document.dispatchEvent(new CustomEvent('walkthroughchange', {
      detail: {...where(), cause: cause === 'outside' ? 'outside' : 'viewer'},
    }));
  }

  // --- The address: #Procedure/k, the name percent-encoded ------------------------------------

  // The bytes a fragment's name part stands for: its percent escapes decoded, the rest UTF-8.
  function fragmentBytes(text) {
    const bytes = [];
    const encoder = new TextEncoder();
    for (let index = 0; index < text.length;) {
      const escape = /^%([0-9A-Fa-f]{2})/.exec(text.slice(index, index + 3));
      if (escape) {
        bytes.push(parseInt(escape[1], 16));
        index += 3;
        continue;
      }
      const character = String.fromCodePoint(text.codePointAt(index));
      bytes.push(...encoder.encode(character));
      index += character.length;
    }
    return bytes;
  }

  // A fragment's name part as the exporter writes it: every byte but the unreserved ones
  // percent-encoded, so a link typed by hand (raw UTF-8, lower-case escapes) finds the same
  // procedure.
  function canonicalAnchor(text) {
    return fragmentBytes(text).map((byte) => {
      const character = String.fromCharCode(byte);
      return /[A-Za-z0-9\-._~]/.test(character)
        ? character
        : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    }).join('');
  }

  function hex(code, digits) {
    return code.toString(16).padStart(digits, '0');
  }

  // A name from a link, as the program writes names: invalid UTF-8 as U+FFFD, control
  // characters as "\x1b" (each of their UTF-8 bytes), bidirectional controls as "\u{202E}".
  function shownName(text) {
    const decoded = new TextDecoder().decode(new Uint8Array(fragmentBytes(text)));
    return decoded.replace(/[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/g, (control) => {
      const code = control.codePointAt(0);
      if (code >= 0x2000) {
        return '\\u{' + code.toString(16).toUpperCase() + '}';
      }
      return code >= 0x80 ? '\\xc2\\x' + hex(code, 2) : '\\x' + hex(code, 2);
    });
  }

  function fragmentOf(procedure, k) {
    return '#' + procedure.anchor + '/' + k;
  }

  function writeFragment(addressChange) {
    if (current === null || addressChange === 'keep') {
      return;
    }
    const fragment = fragmentOf(current, step);
    if (location.hash === fragment) {
      return;
    }
    if (addressChange === 'push') {
      history.pushState(null, '', fragment);
    } else {
      history.replaceState(null, '', fragment);
    }
  }

  function stepsText(count) {
    return count === 0 ? 'no steps' : countText(count, 'step', 'steps');
  }

  // What the address asks for: null when it names nothing; else the procedure's index, the step
  // (`complete` when the address names one) and, when it names a procedure or step that does not
  // exist, the `error` to show (with the index of the procedure to show instead).
  function readFragment() {
    const text = location.hash.slice(1);
    if (text === '') {
      return null;
    }
    const slash = text.lastIndexOf('/');
    const namePart = slash < 0 ? text : text.slice(0, slash);
    const anchor = canonicalAnchor(namePart);
    const index = data.procedures.findIndex((procedure) => procedure.anchor === anchor);
    if (index < 0) {
      return {index: 0, k: Math.min(1, data.procedures[0].steps.length),
              error: 'No procedure ' + shownName(namePart) + ' in this walk-through'};
    }
    const procedure = data.procedures[index];
    const count = procedure.steps.length;
    const first = Math.min(1, count);
    if (slash < 0) {
      return {index, k: first, complete: false};
    }
    const stepPart = text.slice(slash + 1);
    const wanted = /^[0-9]{1,9}$/.test(stepPart) ? Number(stepPart) : NaN;
    const exists = count === 0 ? wanted === 0 : wanted >= 1 && wanted <= count;
    if (!exists) {
      return {index, k: first, error: 'No step ' + shownName(stepPart) + ' in ' +
              procedure.name + ', which has ' + stepsText(count)};
    }
    return {index, k: wanted, complete: true};
  }

  // The address changed (a link, a hand, the browser's Back or Forward): show what it names, or
  // say that it names nothing and leave the page and the address as they are.
  function followFragment() {
    const wanted = readFragment();
    if (wanted === null) {
      return;
    }
    if (wanted.error) {
      showNotice(wanted.error);
      return;
    }
    if (wanted.index === currentIndex && wanted.k === step && wanted.complete) {
      return;
    }
    stopRun();
    if (wanted.index !== currentIndex) {
      enterProcedure(wanted.index, wanted.k);
    } else {
      showStep(wanted.k);
    }
    settle('viewer', wanted.complete ? 'keep' : 'replace');
  }

  // --- The actions: every one but Run stops a run first ---------------------------------------

  function stopRun() {
    if (timer === null) {
      return;
    }
    clearInterval(timer);
    timer = null;
    runButton.setAttribute('aria-pressed', 'false');
  }

  // A reader's action on the procedure shown: stops a run, shows `k` (none: stays), and settles.
  function viewerGoesTo(k) {
    if (current === null) {
      return;
    }
    stopRun();
    if (k !== undefined) {
      showStep(k);
    }
    settle('viewer', 'replace');
  }

  function stepForward() {
    const count = stepCount();
    viewerGoesTo(count === 0 ? undefined : step >= count ? 1 : step + 1);
  }

  function stepBack() {
    viewerGoesTo(step > 1 ? step - 1 : undefined);
  }

  function goHome() {
    viewerGoesTo(stepCount() > 0 ? 1 : undefined);
  }

  function goEnd() {
    viewerGoesTo(stepCount() > 0 ? stepCount() : undefined);
  }

  // One period of a run: the next step, or the end of the run after the last.
  function runOnce() {
    if (current === null || nextRunStep > stepCount()) {
      stopRun();
      settle('viewer', 'replace');
      return;
    }
    nextRunStep += 1;
    showStep(nextRunStep - 1);
    settle('run', 'replace');
  }

  // Run toggles. Started after the last step it starts over; the first step comes at once and
  // each next one a period later, and the period after the last ends the run. The live region
  // waits its gap from the press: a screen reader hears the button pressed first.
  function toggleRun() {
    if (current === null) {
      return;
    }
    if (timer !== null) {
      viewerGoesTo(undefined);
      return;
    }
    nextRunStep = step >= stepCount() ? 1 : step + 1;
    timer = setInterval(runOnce, periodMilliseconds);
    runButton.setAttribute('aria-pressed', 'true');
    lastSpoken = performance.now();
    runOnce();
  }

  function pick() {
    stopRun();
    enterProcedure(menu.selectedIndex);
    settle('viewer', 'push');
  }

  // --- Keys: a focused control keeps its own --------------------------------------------------

  const walkKeys = {
    ' ': stepForward,
    'ArrowRight': stepForward,
    'PageDown': stepForward,
    'ArrowLeft': stepBack,
    'PageUp': stepBack,
    'Backspace': stepBack,
    'Home': goHome,
    'End': goEnd,
    'r': toggleRun,
    'R': toggleRun,
  };
  const scrollingKeys = new Set(
    [' ', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End']);

  // Whether the focused element uses `key` itself: the menu every key (arrows and Page keys
  // move, Space opens, a letter jumps to a name), a button Space and Enter, a code pane the keys
  // that scroll it.
  function keptByFocus(target, key) {
    if (target === menu) {
      return true;
    }
    if (target instanceof HTMLButtonElement) {
      return key === ' ' || key === 'Enter';
    }
    return target instanceof Element && target.closest('.code') !== null &&
      scrollingKeys.has(key);
  }

  function toggleKeyList() {
    if (keyList.open) {
      keyList.close();
    } else {
      keyList.showModal();
    }
  }

  // Keys with Ctrl, Alt or Meta stay the browser's (Ctrl+P prints, Alt+Left goes back).
  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.defaultPrevented) {
      return;
    }
    if (keyList.open) {
      if (event.key === '?') {
        event.preventDefault();
        keyList.close();
      }
      return;
    }
    const target = event.target;
    if (event.key === 'Escape' && target instanceof Element && target.closest('.code')) {
      target.blur();
      return;
    }
    if (event.key === '?') {
      event.preventDefault();
      toggleKeyList();
      return;
    }
    if (keptByFocus(target, event.key) || !Object.hasOwn(walkKeys, event.key)) {
      return;
    }
    event.preventDefault();
    walkKeys[event.key]();
  }

  // --- Swipes: left steps on, right steps back, except over code that scrolls sideways --------

  let touchStart = null;

  function scrollsSideways(target) {
    const code = target instanceof Element ? target.closest('.code') : null;
    return code !== null && code.scrollWidth > code.clientWidth;
  }

  function onTouchStart(event) {
    const touch = event.touches.length === 1 ? event.touches[0] : null;
    const ignored = touch === null || scrollsSideways(event.target) ||
      (event.target instanceof Element && event.target.closest('select, dialog') !== null);
    touchStart = ignored ? null : {x: touch.clientX, y: touch.clientY, at: performance.now()};
  }

  function onTouchEnd(event) {
    const start = touchStart;
    touchStart = null;
    if (start === null || event.changedTouches.length !== 1) {
      return;
    }
    const touch = event.changedTouches[0];
    const across = touch.clientX - start.x;
    const down = touch.clientY - start.y;
    const isSwipe = Math.abs(across) >= swipeDistance && Math.abs(across) >= 2 * Math.abs(down) &&
      performance.now() - start.at <= swipeMilliseconds;
    if (!isSwipe) {
      return;
    }
    if (across < 0) {
      stepForward();
    } else {
      stepBack();
    }
  }

  // --- Printing: a page per step, each file's lit lines with what is around them -------------

  // How many printed lines row `index` takes: a long line wraps.
  function printedLines(lines, index) {
    return Math.max(1, Math.ceil(lines.length(index) / printedColumns));
  }

  // The printed lines of rows [begin, end), counting no further than past `limit`.
  function printedLinesOf(lines, begin, end, limit) {
    let total = 0;
    for (let index = begin; index < end && total <= limit; index += 1) {
      total += printedLines(lines, index);
    }
    return total;
  }

  // The rows around the lit ranges, `context` more on each side, as [begin, end) pieces in
  // order; pieces closer than two rows are joined.
  function piecesAround(lit, context, count) {
    const pieces = [];
    for (let index = 0; index + 1 < lit.length; index += 2) {
      const begin = Math.max(0, lit[index] - context);
      const end = Math.min(count, lit[index + 1] + context);
      const last = pieces[pieces.length - 1];
      if (last && begin <= last[1] + 1) {
        last[1] = Math.max(last[1], end);
      } else {
        pieces.push([begin, end]);
      }
    }
    return pieces;
  }

  function printedLinesOfPieces(lines, pieces, limit) {
    // Each gap between, before and after the pieces takes a row of its own.
    let total = pieces.length + 1;
    for (const [begin, end] of pieces) {
      total += printedLinesOf(lines, begin, end, limit - total);
    }
    return total;
  }

  // The pieces of a pane to print in `room` lines: the lit ranges with printedContext rows
  // around them, and as many more as the room takes.
  function printedPieces(lines, lit, room) {
    const rowsOf = (pieces) => pieces.reduce((sum, [begin, end]) => sum + end - begin, 0);
    let context = printedContext;
    let pieces = piecesAround(lit, context, lines.count);
    for (;;) {
      const wider = piecesAround(lit, context + 1, lines.count);
      if (rowsOf(wider) === rowsOf(pieces) || printedLinesOfPieces(lines, wider, room) > room) {
        return pieces;
      }
      context += 1;
      pieces = wider;
    }
  }

  // How the lines a page holds are shared among panes that need `needs` lines each: a pane that
  // needs less than an even share takes what it needs, and the others share the rest.
  function shares(needs, room) {
    const given = new Array(needs.length).fill(0);
    const order = needs.map((need, index) => index).sort((a, b) => needs[a] - needs[b]);
    let left = room;
    order.forEach((index, done) => {
      given[index] = Math.min(needs[index], Math.floor(left / (order.length - done)));
      left -= given[index];
    });
    return given;
  }

  function printPane(paneIndex, k, whole, room) {
    const pane = current.panes[paneIndex];
    const lines = linesOf(currentIndex, paneIndex);
    const section = element('section', 'pane');
    const title = element('h3');
    title.append(element('strong', '', data.files[paneIndex]),
                 ' \u2014 ' + (k > 0 ? pane.headings[k - 1] : pane.entered));
    section.appendChild(title);
    if (pane.note) {
      section.appendChild(element('p', 'note', pane.note));
      return section;
    }
    const lit = k > 0 ? pane.highlights[k - 1] : [];
    const pieces = whole ? [[0, lines.count]] : printedPieces(lines, lit, room);
    const code = element('div', 'code');
    let at = 0;
    for (const [begin, end] of pieces) {
      if (begin > at) {
        code.appendChild(gapRow(begin - at));
      }
      for (let index = begin; index < end; index += 1) {
        const row = lines.row(index);
        if (isLit(lit, index)) {
          markLit(row, k);
        }
        code.appendChild(row);
      }
      at = end;
    }
    if (at < lines.count) {
      code.appendChild(gapRow(lines.count - at));
    }
    section.appendChild(code);
    return section;
  }

  // Step `k` on a page of its own: the title, the procedure and position, the caption, and each
  // file's pane across the page: whole when every pane fits the page, else the lines around the
  // lit ones, in an even share of the page each.
  function printStep(k) {
    const shown = k > 0 ? current.steps[k - 1] : null;
    const page = element('section', 'print-step');
    page.appendChild(element('p', 'title', data.title));
    const position = shown ? shown.position : 'no regions to step through';
    page.appendChild(element('h2', '', current.name + ' \u2014 ' + position));
    let headingLines = 3 + 1.7 * current.panes.length;
    if (shown && shown.caption !== '') {
      page.appendChild(element('p', 'caption', shown.caption));
      headingLines += Math.ceil(shown.caption.length / (printedColumns * 0.8)) + 0.5;
    }
    const notes = notesOf(shown);
    if (notes.length > 0) {
      page.appendChild(notesBlock(notes, element('div', 'notes')));
      headingLines += 1.5;
      for (const note of notes) {
        headingLines += Math.ceil((note.file.length + note.text.length + 2) / printedColumns);
      }
    }
    const room = Math.max(printedContext * 2 + 1, Math.floor(printedLinesPerPage - headingLines));
    const needs = current.panes.map((pane, index) => {
      const lines = linesOf(currentIndex, index);
      return pane.note ? 0 : printedLinesOf(lines, 0, lines.count, room);
    });
    const whole = needs.reduce((sum, need) => sum + need, 0) <= room;
    const given = shares(needs, room);
    current.panes.forEach((pane, index) => {
      page.appendChild(printPane(index, k, whole || needs[index] <= given[index], given[index]));
    });
    return page;
  }

  function preparePrint() {
    if (current === null) {
      return;
    }
    const count = stepCount();
    const pages = [];
    for (let k = count > 0 ? 1 : 0; k <= count; k += 1) {
      pages.push(printStep(k));
    }
    printElement.replaceChildren(...pages);
  }

  // --- From outside -------------------------------------------------------------------------

  // Goes to `procedure` (its name as the menu shows it, or its anchor as a link writes it) at
  // step `k` (1 to its count; 0 for one without steps), as a presenter's page would: stops a
  // run, and adds a history entry when `addressChange` is 'push', else rewrites the current one.
  // Returns false, changing nothing, when there is no such procedure or step.
  function show(procedure, k, addressChange = 'replace') {
    const index = data.procedures.findIndex(
      (candidate) => candidate.name === procedure || candidate.anchor === procedure);
    if (index < 0) {
      return false;
    }
    const count = data.procedures[index].steps.length;
    const exists = Number.isInteger(k) && (count === 0 ? k === 0 : k >= 1 && k <= count);
    if (!exists) {
      return false;
    }
    stopRun();
    if (index !== currentIndex) {
      enterProcedure(index, k);
    } else {
      showStep(k);
    }
    settle('outside', addressChange === 'push' ? 'push' : 'replace');
    return true;
  }

  function holdsEveryLine(candidate) {
    return candidate !== null && typeof candidate === 'object' &&
      Array.isArray(candidate.files) && Array.isArray(candidate.kinds) &&
      Array.isArray(candidate.procedures) &&
      candidate.procedures.every((procedure) => Array.isArray(procedure.steps) &&
        Array.isArray(procedure.panes) && procedure.panes.length === candidate.files.length &&
        procedure.panes.every((pane) => Array.isArray(pane.lines) && !pane.linesInText));
  }

  // Takes a new walk-through, in the data block's shape with every line in `lines`, without a
  // reload: the procedure shown stays if the new one has it (by its anchor), at the same step or
  // its last; else the first. The page's text, which holds the old lines, goes. Throws a
  // TypeError, changing nothing, for data of another shape.
  function replaceData(replacement) {
    if (!holdsEveryLine(replacement)) {
      throw new TypeError('walkThrough.replaceData: not a walk-through with every line in lines');
    }
    stopRun();
    const anchor = current === null ? null : current.anchor;
    const wasAt = step;
    data = replacement;
    const reading = document.getElementById('reading');
    if (reading !== null) {
      reading.remove();
    }
    fillMenu();
    if (data.procedures.length === 0) {
      current = null;
      currentIndex = -1;
      step = 0;
      showFilesOnly();
      settle('outside', 'keep');
      return;
    }
    const kept = data.procedures.findIndex((procedure) => procedure.anchor === anchor);
    const index = kept < 0 ? 0 : kept;
    const count = data.procedures[index].steps.length;
    enterProcedure(index, kept < 0 ? Math.min(1, count) : Math.min(Math.max(wasAt, 1), count));
    settle('outside', 'replace');
  }

  // --- Start ---------------------------------------------------------------------------------

  function fillMenu() {
    menu.replaceChildren(
      ...data.procedures.map((procedure) => element('option', '', procedure.name)));
  }

  // The bar's height, for the panes' heights and for what the focus scrolls into view.
  function followBarHeight() {
    const root = document.documentElement;
    new ResizeObserver(() => {
      root.style.setProperty('--bar-height', bar.offsetHeight + 'px');
    }).observe(bar);
  }

  function start() {
    data = JSON.parse(document.getElementById('walkthrough-data').textContent);
    menu = document.getElementById('procedure');
    positionElement = document.getElementById('position');
    captionElement = document.getElementById('caption');
    notesElement = document.getElementById('notes');
    noticeElement = document.getElementById('notice');
    announcer = document.getElementById('announcer');
    runButton = document.getElementById('run');
    printElement = document.getElementById('print-steps');
    keyList = document.getElementById('keys');
    bar = document.getElementById('bar');
    stepped = element('div');
    stepped.id = 'stepped';
    printElement.before(stepped);
    bar.hidden = false;
    followBarHeight();
    fillMenu();

    document.getElementById('back').addEventListener('click', stepBack);
    document.getElementById('step').addEventListener('click', stepForward);
    runButton.addEventListener('click', toggleRun);
    document.getElementById('home').addEventListener('click', goHome);
    document.getElementById('end').addEventListener('click', goEnd);
    document.getElementById('close-keys').addEventListener('click', () => keyList.close());
    menu.addEventListener('change', pick);
    document.addEventListener('keydown', onKey);
    document.addEventListener('touchstart', onTouchStart, {passive: true});
    document.addEventListener('touchend', onTouchEnd, {passive: true});
    document.addEventListener('touchcancel', () => { touchStart = null; }, {passive: true});
    addEventListener('hashchange', followFragment);
    addEventListener('popstate', followFragment);
    addEventListener('beforeprint', preparePrint);
    addEventListener('afterprint', () => printElement.replaceChildren());
    window.walkThrough = Object.freeze({show, replaceData, where});

    if (data.procedures.length === 0) {
      showFilesOnly();
      positionElement.textContent = positionText();
      return;
    }
    const wanted = readFragment();
    if (wanted === null) {
      enterProcedure(0);
      settle('viewer', 'replace');
      return;
    }
    enterProcedure(wanted.index, wanted.k);
    settle('viewer', wanted.error || wanted.complete ? 'keep' : 'replace');
    if (wanted.error) {
      showNotice(wanted.error);
    }
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
