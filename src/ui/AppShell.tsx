import { useRef, type MouseEvent, type ReactNode } from "react";
import { paddingAttributes, type Padding } from "./space";

export interface AppShellProps {
  /** "surface" lays the shell on the page surface colour. */
  variant?: "surface" | "body";
  contentPadding?: Padding;
  /** The top navigation bar (a `TopNav`). */
  topNav?: ReactNode;
  /** A banner under the top navigation. */
  banner?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** The application frame: skip link, top navigation, banner and content. */
export function AppShell({ variant = "surface", contentPadding, topNav, banner, className, children }: AppShellProps) {
  const content = useRef<HTMLDivElement>(null);
  // Moves the focus in place rather than following a fragment link, so the
  // page address never changes.
  const skip = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    content.current?.focus();
  };
  return (
    <div className={className ? `kit-app-shell ${className}` : "kit-app-shell"} data-variant={variant}>
      {topNav !== undefined && (
        <a className="kit-skip-link" href="#kit-app-content" onClick={skip}>
          Skip to main content
        </a>
      )}
      {topNav}
      {banner !== undefined && banner !== null && banner !== false && (
        <div className="kit-app-shell-banner">{banner}</div>
      )}
      <div
        ref={content}
        id="kit-app-content"
        className="kit-app-shell-content"
        tabIndex={-1}
        {...paddingAttributes(contentPadding)}
      >
        {children}
      </div>
    </div>
  );
}

export interface TopNavProps {
  /** Accessible name of the navigation landmark. */
  label: string;
  className?: string;
  /** Content at the start of the bar. */
  heading?: ReactNode;
  /** Content at the end of the bar. */
  endContent?: ReactNode;
}

/** The top navigation bar of the application shell. */
export function TopNav({ label, className, heading, endContent }: TopNavProps) {
  return (
    <header className={className ? `kit-top-nav ${className}` : "kit-top-nav"}>
      <nav aria-label={label} className="kit-top-nav-bar">
        <div className="kit-top-nav-start">{heading}</div>
        <div className="kit-top-nav-end">{endContent}</div>
      </nav>
    </header>
  );
}
