// Steps through the walk-through the exporter wrote into this page, as the program steps it.
//
// Everything shown comes from the data block: the lines, their colours, which lines light up at
// each step and every heading were worked out by the program's own pane model. This script only
// puts them on screen, with textContent alone, so no text of the data can become markup.
'use strict';
(() => {
  let data = JSON.parse(document.getElementById('walkthrough-data').textContent);
  const periodMilliseconds = 400;
  const runningText = 'running, 0.4 s a step';

  const menu = document.getElementById('procedure');
  const panesElement = document.getElementById('panes');
  const positionElement = document.getElementById('position');
  const captionElement = document.getElementById('caption');
  const announcer = document.getElementById('announcer');
  const runButton = document.getElementById('run');
  const printElement = document.getElementById('print-steps');

  // The walk-through's whole state: the procedure shown, the step shown (1 to its count, 0 when
  // it has none) and the run's timer with the next step it will show.
  let current = null;
  let step = 0;
  let timer = null;
  let nextRunStep = 0;
  // The panes of the procedure on screen: its elements and the lines lit now.
  let paneViews = [];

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

  // One shown line: its number and its text in runs of one syntax colour each.
  function lineElement(line) {
    const [number, text, spans] = line;
    const row = element('div', 'line');
    row.appendChild(element('span', 'line-number', String(number)));
    const code = element('span', 'text');
    let at = 0;
    for (let index = 0; index + 2 < spans.length; index += 3) {
      const [start, length, kind] = [spans[index], spans[index + 1], spans[index + 2]];
      if (start > at) {
        code.appendChild(document.createTextNode(text.slice(at, start)));
      }
      code.appendChild(element('span', data.kinds[kind] || '', text.slice(start, start + length)));
      at = start + length;
    }
    if (at < text.length) {
      code.appendChild(document.createTextNode(text.slice(at)));
    }
    row.appendChild(code);
    return row;
  }

  // A pane of `procedure`: its file's name, its heading and its lines (or the note that the
  // file lacks the procedure).
  function paneElement(procedure, index) {
    const pane = procedure.panes[index];
    const section = element('section', 'pane');
    const title = element('h2', '', data.files[index]);
    title.id = 'pane-title-' + index;
    section.setAttribute('aria-labelledby', title.id);
    const heading = element('p', 'heading', pane.entered);
    const code = element('div', 'code');
    code.tabIndex = 0;
    code.setAttribute('role', 'region');
    code.setAttribute('aria-labelledby', title.id);
    const lines = pane.lines.map(lineElement);
    if (pane.note) {
      code.appendChild(element('p', 'note', pane.note));
    }
    for (const line of lines) {
      code.appendChild(line);
    }
    section.append(title, heading, code);
    // Scrolling a pane by hand is the reader's own move.
    for (const intent of ['wheel', 'touchmove']) {
      code.addEventListener(intent, viewerMoved, {passive: true});
    }
    return {section, heading, code, lines, lit: []};
  }

  // Scrolls a pane so the lit lines are in view: centred when they fit, else the first at the top.
  function scrollToLit(view) {
    if (view.lit.length === 0) {
      return;
    }
    const first = view.lines[view.lit[0]];
    const last = view.lines[view.lit[view.lit.length - 1]];
    const height = last.offsetTop + last.offsetHeight - first.offsetTop;
    const room = view.code.clientHeight;
    view.code.scrollTop =
      height <= room ? first.offsetTop - (room - height) / 2 : first.offsetTop;
  }

  function positionText() {
    if (current === null) {
      return 'no procedures';
    }
    const position =
      step > 0 ? current.steps[step - 1].position : 'no regions to step through';
    return timer === null ? position : position + ' \u2014 ' + runningText;
  }

  function showPosition() {
    positionElement.textContent = positionText();
  }

  // Shows step `k` of the current procedure in every pane (0: the procedure without a step).
  function showStep(k) {
    step = k;
    const shown = k > 0 ? current.steps[k - 1] : null;
    current.panes.forEach((pane, index) => {
      const view = paneViews[index];
      for (const lit of view.lit) {
        view.lines[lit].classList.remove('current');
      }
      view.lit = shown ? pane.highlights[k - 1] : [];
      for (const lit of view.lit) {
        view.lines[lit].classList.add('current');
      }
      view.heading.textContent = shown ? pane.headings[k - 1] : pane.entered;
      scrollToLit(view);
    });
    const caption = shown ? shown.caption : '';
    captionElement.textContent = caption;
    captionElement.hidden = caption === '';
    showPosition();
    announcer.textContent =
      current.name + ', ' + positionText() + (caption === '' ? '' : ': ' + caption);
    writeFragment();
  }

  // Puts procedure `index` in every pane, from its first line, and shows step `k`: by default
  // its first, as a pick does.
  function enterProcedure(index, k) {
    current = data.procedures[index];
    menu.selectedIndex = index;
    paneViews = current.panes.map((pane, paneIndex) => paneElement(current, paneIndex));
    panesElement.replaceChildren(...paneViews.map((view) => view.section));
    showStep(k === undefined ? Math.min(1, stepCount()) : k);
  }

  // The panes with nothing entered, when no file annotates a procedure.
  function showFilesOnly() {
    panesElement.replaceChildren(
      ...data.files.map((name) => {
        const section = element('section', 'pane');
        section.append(element('h2', '', name),
                       element('p', 'note', 'The file annotates no procedure.'));
        return section;
      }));
    showPosition();
  }

  // --- The fragment: #Procedure/k, the name percent-encoded -----------------------------------

  // A fragment's name part as the exporter writes it: percent-decoded to bytes, then every byte
  // but the unreserved ones percent-encoded, so a link typed by hand (raw UTF-8, lower-case
  // escapes) finds the same procedure.
  function canonicalAnchor(text) {
    const bytes = [];
    const encoder = new TextEncoder();
    for (let index = 0; index < text.length;) {
      const escape = /^%([0-9A-Fa-f]{2})/.exec(text.slice(index, index + 3));
      if (escape) {
        bytes.push(parseInt(escape[1], 16));
        index += 3;
        continue;
      }
      const codePoint = text.codePointAt(index);
      const character = String.fromCodePoint(codePoint);
      bytes.push(...encoder.encode(character));
      index += character.length;
    }
    return bytes.map((byte) => {
      const character = String.fromCharCode(byte);
      return /[A-Za-z0-9\-._~]/.test(character)
        ? character
        : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    }).join('');
  }

  function fragmentOf(procedure, k) {
    return '#' + procedure.anchor + '/' + k;
  }

  let fragmentWritten = false;
  // The first fragment replaces the page's own entry; every later step adds one, so the
  // browser's Back walks back through the steps.
  function writeFragment() {
    const fragment = fragmentOf(current, step);
    if (location.hash === fragment) {
      fragmentWritten = true;
      return;
    }
    if (fragmentWritten) {
      location.hash = fragment;
    } else {
      location.replace(fragment);
      fragmentWritten = true;
    }
  }

  // The procedure and step a fragment names, or null when it names none of them.
  function readFragment() {
    const text = location.hash.slice(1);
    if (text === '') {
      return null;
    }
    const slash = text.lastIndexOf('/');
    const anchor = canonicalAnchor(slash < 0 ? text : text.slice(0, slash));
    const index = data.procedures.findIndex((procedure) => procedure.anchor === anchor);
    if (index < 0) {
      return null;
    }
    const count = data.procedures[index].steps.length;
    const wanted = slash < 0 ? 1 : Number(text.slice(slash + 1));
    const k = Number.isInteger(wanted) && wanted >= 1 && wanted <= count
      ? wanted
      : Math.min(1, count);
    return {index, k};
  }

  function followFragment() {
    const wanted = readFragment();
    if (wanted === null) {
      return;
    }
    if (current !== data.procedures[wanted.index]) {
      viewerMoved();
      stopRun();
      enterProcedure(wanted.index, wanted.k);
    } else if (wanted.k !== step) {
      viewerMoved();
      stopRun();
      showStep(wanted.k);
    }
  }

  // --- The actions: every one but Run stops a run first ---------------------------------------

  function stopRun() {
    if (timer === null) {
      return;
    }
    clearInterval(timer);
    timer = null;
    runButton.setAttribute('aria-pressed', 'false');
    showPosition();
  }

  function stepForward() {
    stopRun();
    const count = stepCount();
    if (count > 0) {
      showStep(step >= count ? 1 : step + 1);
    }
  }

  function stepBack() {
    stopRun();
    if (step > 1) {
      showStep(step - 1);
    }
  }

  function goHome() {
    stopRun();
    if (stepCount() > 0) {
      showStep(1);
    }
  }

  function goEnd() {
    stopRun();
    if (stepCount() > 0) {
      showStep(stepCount());
    }
  }

  // One period of a run: the next step, or the end of the run after the last.
  function runOnce() {
    if (current === null || nextRunStep > stepCount()) {
      stopRun();
      return;
    }
    nextRunStep += 1;
    showStep(nextRunStep - 1);
  }

  // Run toggles. Started after the last step it starts over; the first step comes at once and
  // each next one a period later, and the period after the last ends the run.
  function toggleRun() {
    if (timer !== null) {
      stopRun();
      return;
    }
    nextRunStep = step >= stepCount() ? 1 : step + 1;
    timer = setInterval(runOnce, periodMilliseconds);
    runButton.setAttribute('aria-pressed', 'true');
    runOnce();
  }

  function pick() {
    stopRun();
    enterProcedure(menu.selectedIndex);
  }

  // --- Keys --------------------------------------------------------------------------------

  const keyActions = {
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

  // The menu keeps Up and Down (each move picks once) and a focused button Space and Enter
  // (they press it); every other key of the walk-through acts wherever the focus is. Keys with
  // Ctrl, Alt or Meta stay the browser's (Ctrl+P prints).
  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const target = event.target;
    if (target === menu && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
      return;
    }
    if (target instanceof HTMLButtonElement && (event.key === ' ' || event.key === 'Enter')) {
      return;
    }
    const action = Object.prototype.hasOwnProperty.call(keyActions, event.key)
      ? keyActions[event.key]
      : null;
    if (action === null || current === null) {
      return;
    }
    event.preventDefault();
    viewerMoved();
    action();
  }

  // --- Printing: one page per step of the procedure shown ------------------------------------

  function printStepElement(k) {
    const shown = k > 0 ? current.steps[k - 1] : null;
    const page = element('section', 'print-step');
    const position = shown ? shown.position : 'no regions to step through';
    page.appendChild(element('h2', '', current.name + ' \u2014 ' + position));
    if (shown && shown.caption !== '') {
      page.appendChild(element('p', 'caption', shown.caption));
    }
    const panes = element('div', 'panes');
    current.panes.forEach((pane, index) => {
      const view = paneElement(current, index);
      view.heading.textContent = shown ? pane.headings[k - 1] : pane.entered;
      for (const lit of shown ? pane.highlights[k - 1] : []) {
        view.lines[lit].classList.add('current');
      }
      view.code.removeAttribute('tabindex');
      view.section.removeAttribute('aria-labelledby');
      view.code.removeAttribute('aria-labelledby');
      view.code.removeAttribute('role');
      view.section.querySelector('h2').removeAttribute('id');
      panes.appendChild(view.section);
    });
    page.appendChild(panes);
    return page;
  }

  function preparePrint() {
    if (current === null) {
      return;
    }
    const count = stepCount();
    const pages = [];
    for (let k = count > 0 ? 1 : 0; k <= count; k += 1) {
      pages.push(printStepElement(k));
    }
    printElement.replaceChildren(...pages);
  }

  // --- For a shared page's live script --------------------------------------------------------

  // The reader's own moves (a step, a pick, a scroll), told to whoever listens: the live script
  // stops following the presenter then.
  const viewerMoveListeners = [];
  function viewerMoved() {
    for (const listener of viewerMoveListeners) {
      listener();
    }
  }

  // An action the reader takes, told as their own move first.
  function readersOwn(action) {
    return () => {
      viewerMoved();
      action();
    };
  }

  // Procedure `anchor` at step `k`, as the presenter shows it; false when the data has no such
  // procedure. Not the reader's own move.
  function showPlace(anchor, k) {
    const index = data.procedures.findIndex((procedure) => procedure.anchor === anchor);
    if (index < 0) {
      return false;
    }
    stopRun();
    const count = data.procedures[index].steps.length;
    const shown = Math.max(0, Math.min(k, count));
    if (current !== data.procedures[index]) {
      enterProcedure(index, shown);
    } else if (shown !== step) {
      showStep(shown);
    }
    return true;
  }

  // New data (the files read again): the menu and the panes from it, at the same procedure and
  // step where they are still there, else at the first.
  function takeData(newData) {
    const place = current === null ? null : {anchor: current.anchor, k: step};
    stopRun();
    data = newData;
    current = null;
    menu.replaceChildren(...data.procedures.map((procedure) => element('option', '', procedure.name)));
    if (data.procedures.length === 0) {
      showFilesOnly();
      return;
    }
    if (place === null || !showPlace(place.anchor, place.k)) {
      enterProcedure(0);
    }
  }

  window.walkThrough = Object.freeze({
    data: () => data,
    showPlace,
    takeData,
    onViewerMove: (listener) => viewerMoveListeners.push(listener),
  });

  // --- Start ---------------------------------------------------------------------------------

  function start() {
    for (const procedure of data.procedures) {
      menu.appendChild(element('option', '', procedure.name));
    }
    document.getElementById('back').addEventListener('click', readersOwn(stepBack));
    document.getElementById('step').addEventListener('click', readersOwn(stepForward));
    runButton.addEventListener('click', readersOwn(toggleRun));
    document.getElementById('home').addEventListener('click', readersOwn(goHome));
    document.getElementById('end').addEventListener('click', readersOwn(goEnd));
    menu.addEventListener('change', readersOwn(pick));
    document.addEventListener('keydown', onKey);
    addEventListener('hashchange', followFragment);
    addEventListener('beforeprint', preparePrint);
    addEventListener('afterprint', () => printElement.replaceChildren());
    if (data.procedures.length === 0) {
      showFilesOnly();
      return;
    }
    const wanted = readFragment();
    if (wanted === null) {
      enterProcedure(0);
    } else {
      enterProcedure(wanted.index, wanted.k);
    }
  }

  start();
})();
