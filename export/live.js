// Follows the presenter: the part of a shared walk-through that the exported page lacks.
//
// The page came from the presenter's program, which pushes every change of procedure and step
// down the live channel beside it (the messages: docs/ARCHITECTURE.md, "The live channel"). The
// page follows them, through the page's own window.walkThrough, until the reader steps, picks or
// scrolls on their own; it then says where the presenter is, and Follow (or F) goes back there.
// Nothing is ever sent up the channel. Every text shown is set with textContent alone.
'use strict';
document.addEventListener('DOMContentLoaded', () => {
  // The page's own script has started by now: it listens for the same event, and first.
  const walk = window.walkThrough;
  const channelVersion = 1;
  // Keys with which a focused code pane scrolls itself: the reader's own move.
  const scrollKeys = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
    ' ', 'Home', 'End'];
  const longestRetryMilliseconds = 10000;

  // Where the presenter stands, as the last place message said; null before the first.
  let presenter = null;
  let following = true;
  // The revision of the data on screen: the page's own, then each new page message's.
  let revision = JSON.parse(document.getElementById('walkthrough-data').textContent).live.revision;
  let channel = null;
  let retryMilliseconds = 1000;
  // Once the presenter has stopped, or the share is full, the page stays as it is.
  let over = false;

  const bar = document.createElement('div');
  bar.id = 'live';
  bar.className = 'live';
  bar.setAttribute('role', 'status');
  const text = document.createElement('span');
  text.id = 'live-text';
  const followButton = document.createElement('button');
  followButton.type = 'button';
  followButton.id = 'follow';
  followButton.textContent = 'Follow';
  followButton.title = 'Follow the presenter again (F)';
  followButton.hidden = true;
  bar.append(text, followButton);
  document.querySelector('#bar .controls').after(bar);

  function say(words) {
    text.textContent = words;
  }

  // "Presenter: Partition, step 4 of 5"; "Presenter: no procedure picked".
  function presenterText() {
    if (presenter === null) {
      return 'Presenter: not yet known';
    }
    if (presenter.procedure === null) {
      return 'Presenter: no procedure picked';
    }
    if (presenter.step === 0) {
      return 'Presenter: ' + presenter.name + ', no regions to step through';
    }
    return 'Presenter: ' + presenter.name + ', step ' + presenter.step + ' of ' + presenter.steps;
  }

  function showState() {
    followButton.hidden = following || over;
    if (!over) {
      say(following ? 'Following the presenter' : presenterText());
    }
  }

  function goToPresenter() {
    if (presenter !== null && presenter.procedure !== null) {
      walk.show(presenter.procedure, presenter.step, 'replace');
    }
  }

  function follow() {
    following = true;
    goToPresenter();
    showState();
  }

  function onPlace(message) {
    presenter = message;
    if (message.revision !== revision) {
      // The presenter's files were read again before this page joined: only a new page has
      // their data.
      location.reload();
      return;
    }
    if (following) {
      goToPresenter();
    }
    showState();
  }

  function onPage(message) {
    revision = message.revision;
    walk.replaceData(message.data);
  }

  function end(words) {
    over = true;
    following = false;
    followButton.hidden = true;
    say(words);
  }

  function onMessage(event) {
    let message = null;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      return;
    }
    if (message === null || message.channel !== channelVersion) {
      return;
    }
    if (message.type === 'place') {
      onPlace(message);
    } else if (message.type === 'page') {
      onPage(message);
    } else if (message.type === 'ended') {
      end('The presentation has ended.');
    } else if (message.type === 'full') {
      end('This walk-through has as many viewers as it can take. Reload the page later.');
    }
  }

  function connect() {
    const address = new URL('channel', location.href);
    address.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    address.hash = '';
    channel = new WebSocket(address.href);
    channel.addEventListener('open', () => {
      retryMilliseconds = 1000;
    });
    channel.addEventListener('message', onMessage);
    channel.addEventListener('close', () => {
      channel = null;
      if (over) {
        return;
      }
      // Lost without a goodbye (the network, a sleeping laptop): try again, less and less often.
      say('The connection to the presenter was lost; trying again');
      followButton.hidden = true;
      setTimeout(connect, retryMilliseconds);
      retryMilliseconds = Math.min(retryMilliseconds * 2, longestRetryMilliseconds);
    });
  }

  function detach() {
    if (following && !over) {
      following = false;
      showState();
    }
  }

  // A step, a pick, a key, a link, the browser's Back: the page says which were the reader's.
  document.addEventListener('walkthroughchange', (event) => {
    if (event.detail.cause === 'viewer') {
      detach();
    }
  });
  // Scrolling the code by hand, which changes no step.
  const panes = document.getElementById('stepped');
  for (const intent of ['wheel', 'touchmove']) {
    panes.addEventListener(intent, detach, {passive: true});
  }
  followButton.addEventListener('click', follow);
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const inPane = event.target instanceof Element && event.target.closest('.code') !== null;
    if (inPane && scrollKeys.includes(event.key)) {
      detach();
      return;
    }
    if ((event.key === 'f' || event.key === 'F') && !following && !over &&
        !(event.target instanceof HTMLSelectElement)) {
      event.preventDefault();
      follow();
    }
  });

  say('Joining the presenter');
  connect();
});
