window.__page_start = true;
